#pragma once
#include "engine/core/Component.h"
#include "engine/runtime/AnalyticsSdk.h"

namespace clavis {

class TypeRegistry;

// Asks the analytics SDK, once at start-up, to check its dependencies. Start-up
// goes on at once; the answer either hands over the SDK's app instance or is logged.
class AnalyticsStart : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Start() override;

    AnalyticsSdk::App* app = nullptr;  // empty until the check has succeeded
};

}  // namespace clavis
