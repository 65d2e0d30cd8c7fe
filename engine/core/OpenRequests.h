#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace clavis {

// Files the user asked the program to open (named on its command line, dropped on
// its window, picked in a page's file picker), waiting for whichever component opens
// files to take them. Main thread only.
class OpenRequests {
public:
    void Add(std::string path) { pending_.push_back(std::move(path)); }
    // A platform that can ask the user for a file itself (a browser's file picker)
    // sets how: `choose` shows the picker for the kinds given (".mid,.midi"), and the
    // file picked comes back through Add later, if one is.
    using Chooser = std::function<void(const std::string& kinds)>;
    void SetChooser(Chooser choose) { chooser_ = std::move(choose); }
    bool CanChoose() const { return static_cast<bool>(chooser_); }
    void Choose(const std::string& kinds) {
        if (chooser_) chooser_(kinds);
    }
    bool Empty() const { return pending_.empty(); }
    // The files asked for since the last Take, in the order asked.
    std::vector<std::string> Take() { return std::exchange(pending_, {}); }

private:
    std::vector<std::string> pending_;
    Chooser chooser_;
};

}  // namespace clavis
