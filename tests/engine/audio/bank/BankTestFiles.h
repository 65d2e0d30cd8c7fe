#pragma once
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace clavis::audio::test {

inline const std::string kFluidPath = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
inline const std::string kTimGmPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

bool HaveStandardSoundFonts();

// The tests' scratch folder, with a file writer that gives back the file's path.
class TempDir {
public:
    const std::filesystem::path& Path() const { return dir_.path; }
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    clavis::test::TempDir dir_;
};

// A bank file of instruments "A" (fluid: drawbar organ), "B" (timgm6mb: organ),
// "C" (fluid: flute) and "D" (timgm6mb: strings), all sustained, so that every
// sample is exactly holdSeconds long (no tail, nothing trimmed).
std::string SmallBankJson(double holdSeconds);
inline constexpr int kSmallBankNotes = 37;

std::string ReadFile(const std::string& path);

}  // namespace clavis::audio::test
