#include "engine/core/Notices.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace clavis {

void Notices::Post(std::string text, Severity severity) {
    if (text.empty()) return;
    for (const Notice& notice : shown_)
        if (notice.text == text) return;
    Log::Warning("notice: " + text);
    shown_.push_back({nextId_++, std::move(text), severity});
    ++version_;
}

void Notices::PostCopyable(std::string text, std::string copyText, Severity severity) {
    size_t before = shown_.size();
    Post(std::move(text), severity);
    if (shown_.size() > before) shown_.back().copyText = std::move(copyText);
}

void Notices::Dismiss(uint64_t id) {
    auto it = std::find_if(shown_.begin(), shown_.end(), [id](const Notice& n) { return n.id == id; });
    if (it == shown_.end()) return;
    shown_.erase(it);
    ++version_;
}

}  // namespace clavis
