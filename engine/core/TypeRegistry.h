#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/FieldCodec.h"
#include "engine/core/Result.h"

namespace clavis {

struct FieldInfo {
    std::string name;
    std::function<Status(Component&, const nlohmann::json&, LoadContext&)> load;
    std::function<nlohmann::json(const Component&, const DumpContext&)> dump;
    bool readOnly = false;  // shown in dumps, never loaded (ReadOnly)
};

// A public operation that controls and data files may call by name: no argument,
// or one integer.
struct OperationInfo {
    std::string name;
    bool takesInt = false;
    std::function<void(Component&, int)> call;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::shared_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* FindField(std::string_view field) const;
    const OperationInfo* FindOperation(std::string_view operation) const;
};

template <class T>
class TypeBuilder;

// Every component type, by name: how to create it, its fields (to load from data
// and to dump) and its public operations (to bind controls to them).
// One registry is made at start-up and filled by each module's Register calls.
class TypeRegistry {
public:
    template <class T>
    TypeBuilder<T> Register(std::string name);

    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(const Component& component) const;
    template <class T>
    const TypeInfo* Find() const { return FindByType(typeid(T)); }
    const TypeInfo* FindByType(std::type_index type) const;

    // Calls a registered operation; false if the type or operation is unknown.
    bool Call(Component& component, std::string_view operation, std::optional<int> argument = std::nullopt) const;

    std::vector<const TypeInfo*> Types() const;

private:
    template <class T>
    friend class TypeBuilder;
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::unordered_map<std::string, TypeInfo*> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
};

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class F>
    TypeBuilder& Field(std::string name, F T::*member) {
        info_.fields.push_back(FieldInfo{
            std::move(name),
            [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
                return FieldCodec<F>::Load(j, static_cast<T&>(c).*member, ctx);
            },
            [member](const Component& c, const DumpContext& ctx) {
                return FieldCodec<F>::Dump(static_cast<const T&>(c).*member, ctx);
            }});
        return *this;
    }

    // A field kept elsewhere (an engine object), reached through a getter and a setter.
    template <class F>
    TypeBuilder& Property(std::string name, std::function<F(const T&)> get, std::function<void(T&, const F&)> set) {
        info_.fields.push_back(FieldInfo{
            std::move(name),
            [set](Component& c, const nlohmann::json& j, LoadContext& ctx) {
                F value{};
                Status status = FieldCodec<F>::Load(j, value, ctx);
                if (status) set(static_cast<T&>(c), value);
                return status;
            },
            [get](const Component& c, const DumpContext& ctx) { return FieldCodec<F>::Dump(get(static_cast<const T&>(c)), ctx); }});
        return *this;
    }

    // A value shown in dumps that data files may not set.
    template <class F>
    TypeBuilder& ReadOnly(std::string name, std::function<F(const T&)> get) {
        info_.fields.push_back(FieldInfo{
            std::move(name),
            [](Component&, const nlohmann::json&, LoadContext&) { return Status::Error("is set at run time, not in data"); },
            [get](const Component& c, const DumpContext& ctx) { return FieldCodec<F>::Dump(get(static_cast<const T&>(c)), ctx); }, true});
        return *this;
    }

    TypeBuilder& Operation(std::string name, void (T::*op)()) {
        info_.operations.push_back(OperationInfo{std::move(name), false, [op](Component& c, int) { (static_cast<T&>(c).*op)(); }});
        return *this;
    }
    TypeBuilder& Operation(std::string name, void (T::*op)(int)) {
        info_.operations.push_back(OperationInfo{std::move(name), true, [op](Component& c, int v) { (static_cast<T&>(c).*op)(v); }});
        return *this;
    }

    // Takes over the fields and operations registered for a base type.
    template <class Base>
    TypeBuilder& Inherit(const TypeRegistry& registry) {
        if (const TypeInfo* base = registry.Find<Base>()) {
            info_.fields.insert(info_.fields.begin(), base->fields.begin(), base->fields.end());
            info_.operations.insert(info_.operations.begin(), base->operations.begin(), base->operations.end());
        }
        return *this;
    }

private:
    TypeInfo& info_;
};

template <class T>
TypeBuilder<T> TypeRegistry::Register(std::string name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = typeid(T);
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        info->create = [] {
            auto component = std::make_shared<T>();
            component->SetHasUpdate(HasOwnUpdate<T>());
            return std::shared_ptr<Component>(std::move(component));
        };
    TypeInfo& ref = *info;
    byName_[name] = &ref;
    byType_[ref.type] = &ref;
    types_.push_back(std::move(info));
    return TypeBuilder<T>(ref);
}

}  // namespace clavis
