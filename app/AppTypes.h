#pragma once

namespace clavis {
class TypeRegistry;
// Registers every component type of the piano app.
void RegisterAppTypes(TypeRegistry& registry);
}  // namespace clavis
