/*
 * Converts single field values between JSON and C++, with one FieldCodec specialisation per type
 * chosen at compile time. Load checks the JSON's shape first and reports a mismatch as a Status,
 * so in these codecs a refused value leaves the field as it was. Containers call the codec of
 * their element type and hand the same context down, which is how references inside a vector still
 * find their objects. References are stored as paths: ResolveObject turns a path into an object on
 * loading, and Dump asks the live object for its present path.
 */
#pragma once
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Result.h"
#include "engine/core/Types.h"

namespace clavis {

// A forward declaration is enough here, because the contexts only hold references to the scene.
class Scene;


// What a field loader may look at: the scene, and the object tree of the file being
// loaded (references are paths, looked up in that tree first and then in the scene).
struct LoadContext {
    // Held by reference, so the scene must outlive the context.
    Scene& scene;
    GameObject* fileRoot = nullptr;  // the copy's root object while a template is copied
    GameObject* ResolvePath(std::string_view path) const;
};

struct DumpContext {
    const Scene& scene;
};

// How one field type is read from and written to JSON. Specialise for new types.
template <class T, class Enable = void>
struct FieldCodec;

namespace detail {
// `expected` completes the sentence "expected ...", so callers pass only a description of the
// valid form.
inline Status TypeError(const char* expected) { return Status::Error(std::string("expected ") + expected); }
}  // namespace detail

// Strict: the numbers 0 and 1 and the string "true" are refused, not converted.
template <>
struct FieldCodec<bool> {
    static Status Load(const nlohmann::json& j, bool& v, LoadContext&) {
        if (!j.is_boolean()) return detail::TypeError("true or false");
        v = j.get<bool>();
        return {};
    }
    static nlohmann::json Dump(bool v, const DumpContext&) { return v; }
};

template <>
struct FieldCodec<int> {
    static Status Load(const nlohmann::json& j, int& v, LoadContext&) {
        if (!j.is_number_integer()) return detail::TypeError("an integer");
        // Read at 64 bits before narrowing, so 3000000000 is refused (the int limit is 2147483647)
        // instead of wrapping to a negative number.
        auto wide = j.get<int64_t>();
        if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
            return detail::TypeError("a 32-bit integer");
        v = static_cast<int>(wide);
        return {};
    }
    static nlohmann::json Dump(int v, const DumpContext&) { return v; }
};

template <>
struct FieldCodec<float> {
    static Status Load(const nlohmann::json& j, float& v, LoadContext&) {
        // Integers pass too, so a file may say 3 for 3.0.
        if (!j.is_number()) return detail::TypeError("a number");
        v = j.get<float>();
        return {};
    }
    static nlohmann::json Dump(float v, const DumpContext&) {
        // JSON numbers cannot express infinity or NaN, so these go out as strings. NaN fails both
        // comparisons and so ends up as "nan".
        if (!std::isfinite(v)) return v > 0 ? "inf" : (v < 0 ? "-inf" : "nan");
        return v;
    }
};

template <>
struct FieldCodec<std::string> {
    static Status Load(const nlohmann::json& j, std::string& v, LoadContext&) {
        if (!j.is_string()) return detail::TypeError("a string");
        v = j.get<std::string>();
        return {};
    }
    static nlohmann::json Dump(const std::string& v, const DumpContext&) { return v; }
};

template <>
struct FieldCodec<Color> {
    static Status Load(const nlohmann::json& j, Color& v, LoadContext&) {
        if (j.is_string()) {  // "#rrggbb" or "#rrggbbaa"
            std::string s = j.get<std::string>();
            // A string of another length, or without the '#', falls through to the array test
            // below and gets its error there.
            if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
                unsigned value = 0;
                for (size_t i = 1; i < s.size(); ++i) {
                    char c = s[i];
                    int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                    if (digit < 0) return detail::TypeError("a colour \"#rrggbb\" or [r, g, b, a]");
                    // Each digit shifts the earlier ones up by four bits; eight digits fill the 32
                    // bits of `value` exactly.
                    value = value * 16 + static_cast<unsigned>(digit);
                }
                // Six digits carry no alpha, so an opaque one is appended: "#ff8000" becomes
                // 0xff8000ff, which unpacks to 1, about 0.502, 0 and 1.
                if (s.size() == 7) value = (value << 8) | 0xffu;
                v = {((value >> 24) & 0xff) / 255.0f, ((value >> 16) & 0xff) / 255.0f, ((value >> 8) & 0xff) / 255.0f, (value & 0xff) / 255.0f};
                return {};
            }
        }
        if (!j.is_array() || (j.size() != 4 && j.size() != 3)) return detail::TypeError("a colour \"#rrggbb\" or [r, g, b, a]");
        for (const auto& c : j)
            if (!c.is_number()) return detail::TypeError("a colour [r, g, b, a] of numbers");
        // Components are taken as written, neither clamped nor scaled: [1, 0.5, 0] means r 1, g
        // 0.5, b 0, with alpha 1 for the absent fourth number.
        v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
        return {};
    }
    static nlohmann::json Dump(const Color& v, const DumpContext&) { return {v.r, v.g, v.b, v.a}; }
};

template <>
struct FieldCodec<Vec2> {
    static Status Load(const nlohmann::json& j, Vec2& v, LoadContext&) {
        if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return detail::TypeError("[x, y]");
        v = {j[0].get<float>(), j[1].get<float>()};
        return {};
    }
    static nlohmann::json Dump(const Vec2& v, const DumpContext&) { return {v.x, v.y}; }
};

template <>
struct FieldCodec<KeyCode> {
    static Status Load(const nlohmann::json& j, KeyCode& v, LoadContext&) {
        if (!j.is_string()) return detail::TypeError("a key name");
        // The name is stored as it stands; this codec does not compare it with a list of keys.
        v.name = j.get<std::string>();
        return {};
    }
    static nlohmann::json Dump(const KeyCode& v, const DumpContext&) { return v.name; }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static Status Load(const nlohmann::json& j, std::vector<T>& v, LoadContext& ctx) {
        if (!j.is_array()) return detail::TypeError("an array");
        // Elements load into a separate vector that replaces v only once the last one has
        // succeeded. T must be default constructible, since the elements exist before they are
        // loaded.
        std::vector<T> loaded(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            Status status = FieldCodec<T>::Load(j[i], loaded[i], ctx);
            // Prefixes add up through nested vectors: a bad number in the third row reads "[2]:
            // [0]: expected a number".
            if (!status) return Status::Error("[" + std::to_string(i) + "]: " + status.Message());
        }
        v = std::move(loaded);
        return {};
    }
    static nlohmann::json Dump(const std::vector<T>& v, const DumpContext& ctx) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : v) out.push_back(FieldCodec<T>::Dump(item, ctx));
        return out;
    }
};

namespace detail {
// Success with a null `object` means the JSON was null, an intentionally empty reference; a path
// that matches nothing is an error. Callers must therefore test both the status and the pointer.
Status ResolveObject(const nlohmann::json& j, LoadContext& ctx, GameObject*& object);
}

// References to objects and components are written as the object's path.
template <>
struct FieldCodec<Ref<GameObject>> {
    static Status Load(const nlohmann::json& j, Ref<GameObject>& v, LoadContext& ctx) {
        GameObject* object = nullptr;
        Status status = detail::ResolveObject(j, ctx, object);
        if (!status) return status;
        v = object ? object->Handle() : Ref<GameObject>();
        return {};
    }
    static nlohmann::json Dump(const Ref<GameObject>& v, const DumpContext&) {
        GameObject* object = v.Get();
        // A reference that no longer yields an object is written as null, which loads back as an
        // empty one.
        return object ? nlohmann::json(object->Path()) : nlohmann::json(nullptr);
    }
};

// Chosen only for types derived from Component. T must be a complete class where this is used,
// since is_base_of cannot judge an incomplete one.
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static Status Load(const nlohmann::json& j, Ref<T>& v, LoadContext& ctx) {
        GameObject* object = nullptr;
        Status status = detail::ResolveObject(j, ctx, object);
        if (!status) return status;
        if (!object) { v = Ref<T>(); return {}; }
        // The path names just the object, so the component is found by type: the first one on it
        // that is a T or derives from T.
        T* component = object->template GetComponent<T>();
        if (!component) return Status::Error("object " + object->Path() + " has no component of the referenced type");
        // shared_from_this yields the base type; the static cast is sound because GetComponent
        // found this pointer by dynamic_cast to T.
        v = Ref<T>(std::static_pointer_cast<T>(component->shared_from_this()));
        return {};
    }
    static nlohmann::json Dump(const Ref<T>& v, const DumpContext&) {
        T* component = v.Get();
        return component ? nlohmann::json(component->Owner().Path()) : nlohmann::json(nullptr);
    }
};

}  // namespace clavis
