/*
 * Prepares files for the instrument bank tests: it checks for the two SoundFonts, writes scratch
 * files, builds a four-instrument bank as JSON, and reads files back as raw bytes.
 */
#include "BankTestFiles.h"

#include <fstream>
#include <random>
#include <sstream>

namespace clavis::audio::test {

bool HaveStandardSoundFonts() { return std::filesystem::exists(kFluidPath) && std::filesystem::exists(kTimGmPath); }

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::string path = (dir_.path / name).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the returned path can be read at once.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string SmallBankJson(double holdSeconds) {
    std::ostringstream json;
    json << R"({"firstNote": 36, "lastNote": 72, "instruments": [)";
    const char* entries[] = {
        R"({"name": "A", "label": "Organ A", "soundFont": "fluid", "bank": 0, "program": 16)",
        R"({"name": "B", "label": "Organ B", "soundFont": "timgm6mb", "bank": 0, "program": 16)",
        R"({"name": "C", "label": "Flute C", "soundFont": "fluid", "bank": 0, "program": 73)",
        R"({"name": "D", "label": "Strings D", "soundFont": "timgm6mb", "bank": 0, "program": 48)",
    };
    bool first = true;
    for (const char* entry : entries) {
        // The entries above are left open so that hold and tail can be appended here: 0.25 ends
        // each with "hold": 0.25, "tail": 0}.
        json << (first ? "" : ", ") << entry << R"(, "hold": )" << holdSeconds << R"(, "tail": 0})";
        first = false;
    }
    json << "]}";
    return json.str();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace clavis::audio::test
