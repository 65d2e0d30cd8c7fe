// The settings file reader on arbitrary bytes: it must accept or refuse, never
// crash, and whatever it accepts must survive a write and a second read unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/storage/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto parsed = clavis::SettingsStore::Parse(text);
    if (!parsed.Ok()) return 0;

    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("clavis-fuzz-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / "settings.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    clavis::SettingsStore store(file);
    if (store.AllValues() != *parsed) std::abort();
    (void)store.SetInt("MIDI", 1);  // a failed store stays pending; the fresh store below shows whether it reached the file
    clavis::SettingsStore again(file);
    auto expected = *parsed;
    expected["MIDI"] = 1;
    if (again.AllValues() != expected) std::abort();
    return 0;
}
