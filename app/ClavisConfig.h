#pragma once
#include "engine/runtime/RuntimeConfig.h"

namespace clavis {

// Clavis's choices for the runtime: its files, its memory budgets for rendered
// samples, and what it tells the user when a service fails (what to install, which
// option to try).
RuntimeConfig ClavisConfig();

}  // namespace clavis
