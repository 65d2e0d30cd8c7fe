#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Types.h"

namespace clavis {

// Which computer keys went down or up in the current frame. Platform events (or
// the headless script) are fed in between frames; BeginFrame makes them the
// frame's state. A key that goes down and up before one frame is seen as both.
// Keys are named as in KeyCode ("A", "Semicolon", "Space", "F11"; see KeyNames.h).
class KeyboardState {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `when`: the time the platform saw the key move (steady clock), where known.
    void PressKey(std::string_view name, TimePoint when = {});
    void ReleaseKey(std::string_view name, TimePoint when = {});
    // Releases every held key (focus lost): each one reads as gone up next frame.
    void ReleaseAll();

    // Called once at the start of each frame.
    void BeginFrame();

    bool GetKeyDown(const KeyCode& key) const { return downThisFrame_.count(key.name) > 0; }
    bool GetKeyUp(const KeyCode& key) const { return upThisFrame_.count(key.name) > 0; }
    bool GetKey(const KeyCode& key) const { return held_.count(key.name) > 0; }
    // When the key last went down or up of what this frame sees: the platform's
    // event time, so that a sound can be placed at the moment of the key rather
    // than of the frame. The epoch when not known (headless scripts).
    TimePoint EventTime(const KeyCode& key) const {
        auto it = eventTimes_.find(key.name);
        return it == eventTimes_.end() ? TimePoint{} : it->second;
    }

private:
    std::unordered_set<std::string> held_;
    std::unordered_set<std::string> pendingDown_, pendingUp_;
    std::unordered_set<std::string> downThisFrame_, upThisFrame_;
    std::unordered_map<std::string, TimePoint> pendingTimes_, eventTimes_;
};

}  // namespace clavis
