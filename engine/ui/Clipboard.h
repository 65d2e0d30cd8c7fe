#pragma once
#include <string>

namespace clavis {

// Text the user copies (an address from a notice). In a window the text also goes
// to the desktop's clipboard; without one (headless, tests) it is only kept here,
// where Text() reads it back. Main thread only.
class Clipboard {
public:
    void SetText(std::string text);
    // The last text copied in this run.
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

}  // namespace clavis
