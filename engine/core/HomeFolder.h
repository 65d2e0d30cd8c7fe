#pragma once
#include <filesystem>

namespace clavis {

// The user's home folder: $HOME when it is set, else this user's entry in the
// password database (as the XDG base directories take it). Empty when neither
// names one.
std::filesystem::path HomeFolder();

}  // namespace clavis
