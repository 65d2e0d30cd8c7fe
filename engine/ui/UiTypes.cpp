/*
 * Fills a TypeRegistry with the UI component types by calling each class's static Register in a
 * fixed sequence. The sequence is part of the contract: a type that inherits fields from another
 * is registered after it.
 */
#include "engine/ui/UiTypes.h"

#include "engine/core/TypeRegistry.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CompactMenu.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EscapeAction.h"
#include "engine/ui/HoldControl.h"
#include "engine/ui/Image.h"
#include "engine/ui/Modal.h"
#include "engine/ui/InputField.h"
#include "engine/ui/NoticeBanner.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/SliderLink.h"
#include "engine/ui/ObjectActivator.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/layout/ColumnLayout.h"
#include "engine/ui/layout/DockLayout.h"
#include "engine/ui/layout/GridLayout.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/RowLayout.h"

namespace clavis {

// Keeps no state of its own and works only on the registry passed in. A component type added to
// the UI needs its own call here, placed after the call for its base class.
void RegisterUiTypes(TypeRegistry& registry) {
    Canvas::Register(registry);
    RectTransform::Register(registry);
    RectMask::Register(registry);
    // Bases first: the widgets take over their fields.
    Graphic::Register(registry);
    Image::Register(registry);
    Text::Register(registry);
    RichText::Register(registry);
    Selectable::Register(registry);
    Button::Register(registry);
    Slider::Register(registry);
    SliderLink::Register(registry);
    Toggle::Register(registry);
    Dropdown::Register(registry);
    InputField::Register(registry);
    ScrollRect::Register(registry);
    Scrollbar::Register(registry);
    HoldControl::Register(registry);
    Animator::Register(registry);
    ObjectActivator::Register(registry);
    NoticeBanner::Register(registry);
    EscapeAction::Register(registry);
    CompactMenu::Register(registry);
    Modal::Register(registry);
    LayoutElement::Register(registry);
    // Must precede the concrete groups: GridLayout::Register, for one, calls Inherit<LayoutGroup>
    // on this same registry to take over padding, spacing, fitHeight and fitHeightMargin.
    LayoutGroup::Register(registry);
    RowLayout::Register(registry);
    ColumnLayout::Register(registry);
    GridLayout::Register(registry);
    DockLayout::Register(registry);
}

}  // namespace clavis
