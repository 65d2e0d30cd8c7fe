/*
 * Turns the JSON form of an event binding into resolved calls, runs them, and writes them back.
 * Load finds the type, operation and target object once, so Invoke follows stored pointers and
 * refs and looks up no names. The path and method text stay beside them, and Dump writes from that
 * text alone. A call whose target is gone is therefore skipped by Invoke but still dumped.
 */
#include "engine/core/EventBinding.h"

#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"

namespace clavis {

void EventBinding::Invoke() const {
    // Copy: a bound operation may replace this binding (a control rebuilt by code).
    auto calls = calls_;
    for (const auto& call : calls) {
        Component* target = call.target.Get();
        // An absent argument is passed as 0; Load lets that happen only for operations that take
        // no integer.
        if (target && call.operation) call.operation->call(*target, call.argument.value_or(0));
    }
}

Status FieldCodec<EventBinding>::Load(const nlohmann::json& j, EventBinding& v, LoadContext& ctx) {
    if (!j.is_array()) return Status::Error("expected an array of {\"target\", \"method\", \"arg\"}");
    // Filled apart from v, so an error in a later entry leaves the old binding whole.
    EventBinding loaded;
    for (size_t i = 0; i < j.size(); ++i) {
        const auto& entry = j[i];
        std::string where = "[" + std::to_string(i) + "]: ";
        // Each contains test must come before the matching [] access: on a const json object, []
        // with a missing key is undefined behaviour.
        if (!entry.is_object() || !entry.contains("target") || !entry.contains("method") || !entry["target"].is_string() ||
            !entry["method"].is_string())
            return Status::Error(where + "expected {\"target\": PATH, \"method\": \"Type.Operation\"}");
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (it.key() != "target" && it.key() != "method" && it.key() != "arg")
                return Status::Error(where + "unknown key \"" + it.key() + "\"");
        EventBinding::Call call;
        call.targetPath = entry["target"].get<std::string>();
        call.method = entry["method"].get<std::string>();
        size_t dot = call.method.find('.');
        if (dot == std::string::npos) return Status::Error(where + "method \"" + call.method + "\" is not \"Type.Operation\"");
        // The first dot splits the name: "AppManagerScript.SustainMode" gives type
        // "AppManagerScript" and operation "SustainMode".
        std::string typeName = call.method.substr(0, dot);
        std::string opName = call.method.substr(dot + 1);
        const TypeInfo* type = ctx.scene.Registry().Find(typeName);
        if (!type) return Status::Error(where + "unknown type \"" + typeName + "\"");
        call.operation = type->FindOperation(opName);
        if (!call.operation) return Status::Error(where + "type " + typeName + " has no public operation \"" + opName + "\"");
        // "arg" must be present exactly when the operation takes an integer; a surplus one is an
        // error, just like a missing one.
        if (entry.contains("arg")) {
            if (!entry["arg"].is_number_integer()) return Status::Error(where + "\"arg\" must be an integer");
            if (!call.operation->takesInt) return Status::Error(where + call.method + " takes no argument");
            call.argument = entry["arg"].get<int>();
        } else if (call.operation->takesInt) {
            return Status::Error(where + call.method + " needs an integer \"arg\"");
        }
        GameObject* object = ctx.ResolvePath(call.targetPath);
        if (!object) return Status::Error(where + "no object at path \"" + call.targetPath + "\"");
        Component* target = nullptr;
        // Takes the first component whose registry entry is this very TypeInfo, the one the
        // operation was found on.
        for (const auto& component : object->Components())
            if (ctx.scene.Registry().Find(*component) == type) { target = component.get(); break; }
        if (!target) return Status::Error(where + "object " + call.targetPath + " has no " + typeName);
        call.target = Ref<Component>(target->shared_from_this());
        loaded.Add(std::move(call));
    }
    v = std::move(loaded);
    return {};
}

nlohmann::json FieldCodec<EventBinding>::Dump(const EventBinding& v, const DumpContext&) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& call : v.Calls()) {
        nlohmann::json entry = {{"target", call.targetPath}, {"method", call.method}};
        if (call.argument) entry["arg"] = *call.argument;
        out.push_back(entry);
    }
    return out;
}

}  // namespace clavis
