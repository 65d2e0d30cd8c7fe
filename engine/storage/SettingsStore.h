#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Result.h"

namespace clavis {

// Integers under text keys, kept across runs in one JSON file: {"MIDI": 1, ...}.
// A key never stored reads 0.
//
// Every SetInt is durable before it returns: the whole file is written to a
// temporary file beside it, flushed, renamed over the old one and the folder
// flushed, so a process killed at any moment leaves either the old or the new
// file, never a torn one. Writers take an exclusive lock on "<file>.lock" and
// merge the file as it is on disk, so two running copies never lose each other's
// keys or damage the file.
//
// A damaged file (unreadable, not JSON, not an object of integers, too large) is
// moved aside to "<file>.corrupt-<timestamp>" with one warning, and the store
// starts from defaults; the damaged copy is never overwritten.
class SettingsStore {
public:
    // The file the app uses: $CLAVIS_SETTINGS, else $XDG_CONFIG_HOME/clavis/settings.json,
    // else ~/.config/clavis/settings.json.
    static std::filesystem::path DefaultPath();

    explicit SettingsStore(std::filesystem::path file);

    int GetInt(std::string_view key) const;
    bool HasKey(std::string_view key) const;
    // Stores and makes durable; a failed write is logged and the value is kept in memory.
    Status SetInt(std::string_view key, int value);

    const std::map<std::string, int, std::less<>>& Values() const { return values_; }
    const std::filesystem::path& File() const { return file_; }

    static constexpr size_t kMaxFileBytes = 1024 * 1024;
    // Parses the file's text; an error says why it is not a settings file.
    static Result<std::map<std::string, int, std::less<>>> Parse(std::string_view text);

private:
    void Load();
    std::optional<std::map<std::string, int, std::less<>>> ReadFromDisk(bool quarantineDamaged);
    Status WriteToDisk(const std::map<std::string, int, std::less<>>& values);

    std::filesystem::path file_;
    std::map<std::string, int, std::less<>> values_;
};

}  // namespace clavis
