/*
 * Keeps the list of shown notices and a version number that views can compare to see that it
 * changed. Post finds out whether a notice is new, a replacement or a repeat, and the other
 * methods build on its ids and keys. A call that changes nothing leaves the version alone.
 */
#include "engine/core/Notices.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/ThreadRules.h"

namespace clavis {

void Notices::Post(std::string text, Severity severity, std::string key) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (text.empty()) return;
    // A post without a key is matched by text against the whole list, keyed notices included; one
    // with a key is matched by key alone.
    auto same = std::find_if(shown_.begin(), shown_.end(), [&](const Notice& n) { return key.empty() ? n.text == text : n.key == key; });
    if (same != shown_.end() && same->text == text && same->severity == severity) return;
    Log::Warning("notice: " + text);
    Notice notice{nextId_++, std::move(text), severity, std::move(key), {}};
    if (same != shown_.end() && !notice.key.empty())
        *same = std::move(notice);
    else
        shown_.push_back(std::move(notice));
    ++version_;
}

void Notices::PostCopyable(std::string text, std::string copyText, Severity severity) {
    CLAVIS_EXPECT_OWNER(owner_);
    size_t before = shown_.size();
    Post(std::move(text), severity);
    // Post adds nothing for an empty or repeated text. Only when the list grew is the last notice
    // the one just posted, and only then may it take the copy text.
    if (shown_.size() > before) shown_.back().copyText = std::move(copyText);
}

void Notices::Dismiss(uint64_t id) {
    CLAVIS_EXPECT_OWNER(owner_);
    auto it = std::find_if(shown_.begin(), shown_.end(), [id](const Notice& n) { return n.id == id; });
    if (it == shown_.end()) return;
    shown_.erase(it);
    ++version_;
}

void Notices::Withdraw(std::string_view key) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (key.empty()) return;
    auto it = std::find_if(shown_.begin(), shown_.end(), [key](const Notice& n) { return n.key == key; });
    if (it == shown_.end()) return;
    shown_.erase(it);
    ++version_;
}

}  // namespace clavis
