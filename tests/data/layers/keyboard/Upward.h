// A file of a folder that breaks the include rule (cmake/CheckIncludes.cmake): the
// keys' folder including the shell above it. The settings' keys below are allowed.
#pragma once
#include "app/AppTypes.h"
#include "settings/SettingKeys.h"
