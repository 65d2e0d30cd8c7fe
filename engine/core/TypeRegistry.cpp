/*
 * Finds component types, fields and operations by name or C++ type, and runs an operation on a
 * component. A lookup that matches nothing returns null. Field and operation pointers lead into a
 * type's vectors, so they hold only until more are registered on it.
 */
#include "engine/core/TypeRegistry.h"

namespace clavis {

const FieldInfo* TypeInfo::FindField(std::string_view field) const {
    for (const auto& info : fields)
        if (info.name == field) return &info;
    return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view operation) const {
    for (const auto& info : operations)
        if (info.name == operation) return &info;
    return nullptr;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::FindByType(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// Matches the exact class only: a component whose base alone is registered is not found.
const TypeInfo* TypeRegistry::Find(const Component& component) const { return FindByType(typeid(component)); }

bool TypeRegistry::Call(Component& component, std::string_view operation, std::optional<int> argument) const {
    const TypeInfo* type = Find(component);
    if (!type) return false;
    const OperationInfo* op = type->FindOperation(operation);
    if (!op) return false;
    // A missing argument arrives as 0, and an operation registered without one ignores the value.
    op->call(component, argument.value_or(0));
    return true;
}

std::vector<const TypeInfo*> TypeRegistry::Types() const {
    std::vector<const TypeInfo*> all;
    for (const auto& type : types_) all.push_back(type.get());
    return all;
}

}  // namespace clavis
