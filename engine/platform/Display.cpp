/*
 * Picks a video driver from the environment, starts SDL video with it, then checks which driver
 * SDL really chose. Each failure returns an error ending in the same advice.
 */
#include "engine/platform/Display.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace clavis {

Status OpenDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Set but empty still counts as asked, while an empty DISPLAY or WAYLAND_DISPLAY counts as not
    // set.
    bool asked = std::getenv("SDL_VIDEODRIVER") != nullptr;
    const char* advice =
        "Run it on a desktop, under Xvfb (xvfb-run clavis), or without a window: clavis --headless --script FILE "
        "(or --no-window for sound and MIDI only).";
    if (!asked && !(x && *x) && !(wayland && *wayland))
        return Status::Error(std::string("no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set). ") + advice);
    // Only the kind of display that is named is tried (no stray messages from others).
    if (!asked && !(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // With both displays named, neither hint is set and SDL chooses.
    if (!asked && !(x && *x)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Status::Error(std::string("cannot open the display ") + (x && *x ? x : wayland ? wayland : "") + " (" + SDL_GetError() +
                             "). Check that the display is running and that this user may use it. " + advice);
    // SDL returns null when no driver is active, and a string must not be built from null.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!asked && driver != "x11" && driver != "wayland") {
        // Balances the successful start above, so a refused driver does not leave video running.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return Status::Error(std::string("cannot connect to the display ") + (x && *x ? x : wayland ? wayland : "") +
                             " (no X server or Wayland compositor answers there). Check DISPLAY, or start the display. " + advice);
    }
    return {};
}

}  // namespace clavis
