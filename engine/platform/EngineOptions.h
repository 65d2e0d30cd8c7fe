#pragma once
#include "engine/core/Result.h"
#include "engine/runtime/EngineOptions.h"

namespace clavis {

// The command line read into the options (see CommandLineHelp).
Result<EngineOptions> ParseCommandLine(int argc, const char* const* argv);
const char* CommandLineHelp();

}  // namespace clavis
