#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "engine/core/ThreadRules.h"

namespace clavis {

// Problems the user should see in the window (no sound device, no SoundFont, a
// settings file that cannot be written...), as plain sentences that say what is
// wrong and what to do. Anything on the main thread posts; a notice view in the
// scene (NoticeBanner) shows them without blocking play until they are dismissed.
// Posted texts also go to the log. Main thread only (post from other threads
// through the MainThreadQueue).
//
//     if (auto* notices = GetScene().Service<Notices>()) notices->Post("...");
//
// A notice that a later event answers ("Recording to ..." answered by "Saved ...",
// "the server has gone away" by "it is back") is posted under a key: a later post
// under the same key takes its place, and Withdraw takes it away, so what is shown
// never goes stale.
class Notices {
public:
    // Info: worth knowing; Warning: something the user should act on (no sound
    // device); Error: the program cannot do its job (no SoundFont). A scene may show
    // warnings and errors more prominently (as a dialogue) than the banner.
    enum class Severity { Info, Warning, Error };

    struct Notice {
        uint64_t id = 0;
        std::string text;
        Severity severity = Severity::Info;
        std::string key;       // empty: a notice no later event answers
        std::string copyText;  // what the user may want to copy (an address), or empty
    };

    // Shows `text` until it is dismissed; a text already shown is not added twice.
    // With a key, the notice shown under that key (if any) is replaced where it
    // stands, under a new id (a view that showed the old one shows the new one);
    // the same text under the same key again changes nothing.
    void Post(std::string text, Severity severity = Severity::Info, std::string key = {});
    // As Post, with the part of the text that the user may want to copy (an address
    // to paste into a browser): a view offers to copy it.
    void PostCopyable(std::string text, std::string copyText, Severity severity = Severity::Info);
    void Dismiss(uint64_t id);
    // Takes away the notice shown under `key`, if any.
    void Withdraw(std::string_view key);

    // What is shown, oldest first.
    const std::vector<Notice>& Shown() const { return shown_; }
    // Changes with every post, replacement, dismissal and withdrawal.
    uint64_t Version() const { return version_; }

private:
    std::vector<Notice> shown_;
    uint64_t nextId_ = 1;
    uint64_t version_ = 0;
    ThreadOwner owner_;
};

}  // namespace clavis
