#pragma once
#include <string>
#include <utility>
#include <vector>

namespace clavis {

// Files the user asked the program to open (named on its command line, dropped on
// its window), waiting for whichever component opens files to take them. Main
// thread only.
class OpenRequests {
public:
    void Add(std::string path) { pending_.push_back(std::move(path)); }
    bool Empty() const { return pending_.empty(); }
    // The files asked for since the last Take, in the order asked.
    std::vector<std::string> Take() { return std::exchange(pending_, {}); }

private:
    std::vector<std::string> pending_;
};

}  // namespace clavis
