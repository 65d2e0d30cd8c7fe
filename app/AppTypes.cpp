#include "app/AppTypes.h"

#include "app/AnalyticsStart.h"
#include "app/AppManagerScript.h"

namespace clavis {

void RegisterAppTypes(TypeRegistry& registry) {
    AppManagerScript::Register(registry);
    AnalyticsStart::Register(registry);
}

}  // namespace clavis
