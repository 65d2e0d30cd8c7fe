#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace clavis {

// Problems the user should see in the window (no sound device, no SoundFont, a
// settings file that cannot be written...), as plain sentences that say what is
// wrong and what to do. Anything on the main thread posts; a notice view in the
// scene (NoticeBanner) shows them without blocking play until they are dismissed.
// Posted texts also go to the log. Main thread only (post from other threads
// through the MainThreadQueue).
//
//     if (auto* notices = GetScene().Service<Notices>()) notices->Post("...");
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
        std::string copyText;  // what the user may want to copy (an address), or empty
    };

    // Shows `text` until it is dismissed; a text already shown is not added twice.
    void Post(std::string text, Severity severity = Severity::Info);
    // As Post, with the part of the text that the user may want to copy (an address
    // to paste into a browser): a view offers to copy it.
    void PostCopyable(std::string text, std::string copyText, Severity severity = Severity::Info);
    void Dismiss(uint64_t id);

    // What is shown, oldest first.
    const std::vector<Notice>& Shown() const { return shown_; }
    // Changes with every post and dismissal.
    uint64_t Version() const { return version_; }

private:
    std::vector<Notice> shown_;
    uint64_t nextId_ = 1;
    uint64_t version_ = 0;
};

}  // namespace clavis
