#pragma once
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/core/Types.h"

namespace clavis {

// Which computer keys went down or up in the current frame. Platform events (or
// the headless script) are fed in between frames; BeginFrame makes them the
// frame's state. A key that goes down and up before one frame is seen as both.
// Keys are named as in KeyCode ("A", "Semicolon", "Space", "F11"; see KeyNames.h).
class KeyboardState {
public:
    void PressKey(std::string_view name);
    void ReleaseKey(std::string_view name);
    // Releases every held key (focus lost): each one reads as gone up next frame.
    void ReleaseAll();

    // Called once at the start of each frame.
    void BeginFrame();

    bool GetKeyDown(const KeyCode& key) const { return downThisFrame_.count(key.name) > 0; }
    bool GetKeyUp(const KeyCode& key) const { return upThisFrame_.count(key.name) > 0; }
    bool GetKey(const KeyCode& key) const { return held_.count(key.name) > 0; }

private:
    std::unordered_set<std::string> held_;
    std::unordered_set<std::string> pendingDown_, pendingUp_;
    std::unordered_set<std::string> downThisFrame_, upThisFrame_;
};

}  // namespace clavis
