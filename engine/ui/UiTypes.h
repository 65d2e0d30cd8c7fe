#pragma once

namespace clavis {
class TypeRegistry;
// Registers every UI component type (Canvas, RectTransform, Image, Text, Button,
// Slider, Toggle, Dropdown, InputField, ScrollRect, RectMask, HoldControl, Animator).
void RegisterUiTypes(TypeRegistry& registry);
}  // namespace clavis
