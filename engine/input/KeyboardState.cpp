/*
 * Collects key changes between frames and publishes them together in BeginFrame, while the held
 * set changes at once.
 */
#include "engine/input/KeyboardState.h"

namespace clavis {

void KeyboardState::PressKey(std::string_view name, TimePoint when) {
    std::string key(name);
    if (held_.count(key)) return;  // auto-repeat
    held_.insert(key);
    pendingDown_.insert(key);
    if (when != TimePoint{}) pendingTimes_[key] = when;
}

void KeyboardState::ReleaseKey(std::string_view name, TimePoint when) {
    std::string key(name);
    // A key no longer held, for instance after ReleaseAll, is not reported up again.
    if (!held_.erase(key)) return;
    pendingUp_.insert(key);
    if (when != TimePoint{}) pendingTimes_[key] = when;
}

void KeyboardState::ReleaseAll() {
    for (const auto& key : held_) pendingUp_.insert(key);
    held_.clear();
}

void KeyboardState::BeginFrame() {
    // The swap leaves the previous frame's keys in the pending sets, hence the clearing below.
    downThisFrame_.swap(pendingDown_);
    upThisFrame_.swap(pendingUp_);
    pendingDown_.clear();
    pendingUp_.clear();
    eventTimes_.swap(pendingTimes_);
    pendingTimes_.clear();
}

}  // namespace clavis
