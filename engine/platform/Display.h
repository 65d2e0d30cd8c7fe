#pragma once
#include "engine/core/Result.h"

namespace clavis {

// Whether a window can be shown: the video system is started and connected to a
// real display (an X server or a Wayland compositor), not to one of the invisible
// stand-ins it falls back to. SDL_VIDEODRIVER set by the user is taken as asked for.
// On success the video system stays started (the window loop uses it); the error
// says what is wrong and what to do.
Status OpenDisplay();

}  // namespace clavis
