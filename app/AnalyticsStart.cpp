/*
 * Requests the dependency check and receives its answer in a callback, which may run after this
 * component is gone.
 */
#include "app/AnalyticsStart.h"

#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"

namespace clavis {

void AnalyticsStart::Register(TypeRegistry& registry) {
    registry.Register<AnalyticsStart>("AnalyticsStart")
        .ReadOnly<std::string>("app", [](const AnalyticsStart& self) { return self.app ? self.app->Name() : std::string(); });
}

void AnalyticsStart::Start() {
    AnalyticsSdk* sdk = GetScene().Service<AnalyticsSdk>();
    // Without the service nothing is asked and app stays null.
    if (!sdk) return;
    // The callback's this is a plain pointer, so it tests this weak pointer before it touches any
    // member.
    std::weak_ptr<Component> alive = weak_from_this();
    sdk->CheckAndFixDependenciesAsync([this, alive, sdk](AnalyticsSdk::DependencyStatus status) {
        if (alive.expired()) return;
        if (status == AnalyticsSdk::DependencyStatus::Available)
            app = sdk->DefaultInstance();
        else
            Log::Error("Could not resolve all analytics dependencies: " + std::to_string(static_cast<int>(status)));
    });
}

}  // namespace clavis
