#pragma once
#include <string>
#include <string_view>

namespace clavis {

// Walks a command line's arguments in order, the program's name left out; an
// option that takes a value takes the argument after it.
class ArgumentWalker {
public:
    ArgumentWalker(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    // The next argument; false after the last.
    bool Next(std::string_view& arg) {
        if (at_ + 1 >= argc_) return false;
        arg = argv_[++at_];
        return true;
    }
    // The current option's value, the argument after it; false when none is left.
    bool Value(std::string_view& value) { return Next(value); }
    bool Value(std::string& value) {
        std::string_view text;
        if (!Next(text)) return false;
        value = text;
        return true;
    }

private:
    int argc_;
    const char* const* argv_;
    int at_ = 0;
};

}  // namespace clavis
