#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "engine/platform/EngineOptions.h"
#include "engine/platform/WebBrowser.h"
#include "engine/runtime/PlatformServices.h"

namespace clavis {

class Notices;
class Runtime;

// A browser page's web addresses: a new tab through window.open, under the same
// rules as the desktop's for what an address may be.
class PageWebBrowser final : public WebBrowser {
public:
    Status Open(std::string_view address) override;
};

// The settings of a page live in the browser's localStorage under one key, as the
// same JSON text the desktop keeps in its file. The settings store works on a copy
// of it in the page's in-memory file system; each frame that changed the copy
// writes it back to localStorage, and another tab's change (the `storage` event)
// is written into the copy, where the store sees it at its next read. A browser
// that refuses storage (private mode, a full quota) leaves the values in memory,
// with a notice once: at the first frame when it refuses to be read, at the first
// change it refuses to keep otherwise.
class PageSettingsMirror {
public:
    static constexpr const char* kStorageKey = "clavis-settings";

    explicit PageSettingsMirror(std::filesystem::path file) : file_(std::move(file)) {}
    // Before the store is made: the stored text into the file.
    void LoadIntoFile();
    // After each frame: the file's text into localStorage when it changed.
    void StoreFromFile(Notices& notices);
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    std::string lastStored_;
    bool refused_ = false;  // the browser refused to read or to write
    bool refusedShown_ = false;
};

// Where the page's sample pack lives: its manifest in the page's file system (page.js
// puts it there), its note files at this address relative to the page.
inline constexpr const char* kPackFolder = "/packs";
inline constexpr const char* kPackUrl = "packs/";
// The UI font the page bundles (the web build preloads it into the page's file system).
inline constexpr const char* kBundledFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The page's services: the sound through an audio worklet (WorkletAudioDevice), the instruments from the sample pack
// beside the page, the page's settings and links, MIDI devices through Web MIDI
// (`onMidiRefused` when the browser refuses access to them), and no analytics check
// (a page starts no threads).
PlatformServices WebServices(const EngineOptions& options, const std::filesystem::path& settingsFile,
                             std::function<void(const std::string& reason)> onMidiRefused);

}  // namespace clavis
