#include "engine/input/KeyboardState.h"

namespace clavis {

void KeyboardState::PressKey(std::string_view name) {
    std::string key(name);
    if (held_.count(key)) return;  // auto-repeat
    held_.insert(key);
    pendingDown_.insert(key);
}

void KeyboardState::ReleaseKey(std::string_view name) {
    std::string key(name);
    if (!held_.erase(key)) return;
    pendingUp_.insert(key);
}

void KeyboardState::ReleaseAll() {
    for (const auto& key : held_) pendingUp_.insert(key);
    held_.clear();
}

void KeyboardState::BeginFrame() {
    downThisFrame_.swap(pendingDown_);
    upThisFrame_.swap(pendingUp_);
    pendingDown_.clear();
    pendingUp_.clear();
}

}  // namespace clavis
