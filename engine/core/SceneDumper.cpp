/*
 * Turns the scene into JSON by walking its objects and letting each registered field dump itself;
 * component keys are made unique, since a JSON object holds a key only once.
 */
#include "engine/core/SceneDumper.h"

#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"

namespace clavis {

nlohmann::json DumpObjects(const Scene& scene) {
    nlohmann::json objects = nlohmann::json::array();
    DumpContext context{scene};
    scene.Walk([&](GameObject& object) {
        nlohmann::json components = nlohmann::json::object();
        for (const auto& component : object.Components()) {
            const TypeInfo* type = scene.Registry().Find(*component);
            // Components whose type the registry does not know are left out.
            if (!type) continue;
            nlohmann::json fields = nlohmann::json::object();
            fields["enabled"] = component->Enabled();
            for (const auto& field : type->fields) fields[field.name] = field.dump(*component, context);
            std::string key = type->name;
            // Counts up from 2 until the key is free: a third KeyScript finds "KeyScript" and
            // "KeyScript#2" taken and gets "KeyScript#3".
            for (int n = 2; components.contains(key); ++n) key = type->name + "#" + std::to_string(n);
            components[key] = std::move(fields);
        }
        objects.push_back({{"path", object.Path()},
                           {"tag", object.Tag()},
                           {"active", object.ActiveSelf()},
                           {"activeInHierarchy", object.ActiveInHierarchy()},
                           {"components", std::move(components)}});
    });
    return objects;
}

}  // namespace clavis
