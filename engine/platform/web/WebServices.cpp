#include "engine/platform/web/WebServices.h"

#include <emscripten.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "engine/audio/pack/SamplePack.h"
#include "engine/audio/scene/SampleSource.h"
#include "engine/core/FrameTaskRunner.h"
#include "engine/core/Log.h"
#include "engine/core/Notices.h"
#include "engine/midi/backends/web/WebMidiBackend.h"
#include "engine/platform/web/WebPackReader.h"
#include "engine/platform/web/WorkletAudioDevice.h"
#include "engine/runtime/RuntimeConfig.h"
#include "engine/storage/SettingsStore.h"

namespace clavis {

namespace {

// localStorage may throw (private mode, quota; some private modes throw on reading
// window.localStorage itself): both sides report instead. The reader sets *refused
// when the browser refused, and gives back the stored text or null.
EM_JS(char*, clavis_storage_get, (const char* key, int* refused), {
    try {
        var text = window.localStorage.getItem(UTF8ToString(key));
        if (text === null) return 0;
        var size = lengthBytesUTF8(text) + 1;
        var out = _malloc(size);
        stringToUTF8(text, out, size);
        return out;
    } catch (e) {
        HEAP32[refused >> 2] = 1;
        return 0;
    }
});

EM_JS(int, clavis_storage_set, (const char* key, const char* text), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
        return 1;
    } catch (e) {
        return 0;
    }
});

// Another tab's store arrives as a `storage` event: its text goes into the file the
// settings store reads, which sees it at its next read.
EM_JS(void, clavis_storage_follow, (const char* key, const char* file), {
    var name = UTF8ToString(key);
    var path = UTF8ToString(file);
    window.addEventListener("storage", function(event) {
        if (event.key !== name || event.newValue === null) return;
        try { FS.writeFile(path, event.newValue); } catch (e) {}
    });
});

EM_JS(int, clavis_open_tab, (const char* address), {
    var opened = window.open(UTF8ToString(address), "_blank", "noopener,noreferrer");
    // With "noopener" browsers return null even when the tab opened.
    return 1;
});

std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The instruments from the sample pack served beside the page (packs/): its manifest
// is in the page's file system before the program starts (page.js fetches it), the
// notes are fetched when their instrument is chosen.
Result<std::unique_ptr<audio::SampleSource>> PagePackSamples(const SampleSourceSetup& setup) {
    audio::SamplePack::Options packOptions;
    packOptions.sampleRate = setup.sampleRate;
    packOptions.retirer = &setup.retirer;
    packOptions.reader = std::make_shared<WebPackReader>(kPackUrl, setup.mainThread);
    packOptions.readFirst = false;
    Notices* notices = &setup.notices;
    auto broken = setup.config.texts.packInstrumentBroken;
    packOptions.onBroken = [notices, broken](const std::string& instrument, const std::string& problem) {
        notices->Post(broken(instrument, problem), Notices::Severity::Warning);
    };
    auto pack = audio::SamplePack::Open(kPackFolder, std::move(packOptions));
    if (!pack) return pack.AsStatus();
    return std::unique_ptr<audio::SampleSource>(std::move(*pack));
}

}  // namespace

Status PageWebBrowser::Open(std::string_view address) {
    if (std::string problem = WebAddressProblem(address); !problem.empty()) {
        Log::Warning("not opening " + std::string(address.substr(0, 80)) + ": " + problem);
        return Status::Error(problem);
    }
    clavis_open_tab(std::string(address).c_str());
    return Status();
}

void PageSettingsMirror::LoadIntoFile() {
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    int refused = 0;
    if (char* text = clavis_storage_get(kStorageKey, &refused)) {
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
        lastStored_ = text;
        free(text);
    }
    // A browser that will not even be read from says so at once, not at the first change.
    refused_ = refused != 0;
    clavis_storage_follow(kStorageKey, file_.c_str());
}

void PageSettingsMirror::StoreFromFile(Notices& notices) {
    std::string text = ReadWhole(file_);
    if (!text.empty() && text != lastStored_) {
        if (clavis_storage_set(kStorageKey, text.c_str()))
            lastStored_ = text;
        else
            refused_ = true;
    }
    if (refused_ && !refusedShown_) {
        refusedShown_ = true;
        notices.Post("This browser does not let Clavis keep its settings (private browsing, or its storage is full): "
                     "they last until the page is closed.");
    }
}

PlatformServices WebServices(const EngineOptions&, const std::filesystem::path& settingsFile,
                             std::function<void(const std::string& reason)> onMidiRefused) {
    PlatformServices services;
    services.tasks = [] { return std::make_unique<FrameTaskRunner>(); };
    // The page bundles its one font (regular only: bold text is drawn with it).
    services.fontFiles = [](const std::string&) { return FontFiles{kBundledFont, "", ""}; };
    services.settings = [settingsFile] { return std::make_unique<SettingsStore>(settingsFile); };
    // A new tab either opens or the browser shows its own refusal: nothing to report back.
    services.linkOpener = [](MainThreadQueue&, auto) { return std::make_unique<PageWebBrowser>(); };
    services.audioDevice = [](audio::AudioEngine&) { return std::make_unique<WorkletAudioDevice>(); };
    services.samples = PagePackSamples;
    services.midiBackends = [onMidiRefused](audio::AudioDevice*, audio::AudioEngine&) {
        return std::vector<midi::MidiBackendFactory>{
            [onMidiRefused] { return std::make_unique<midi::WebMidiBackend>(onMidiRefused); }};
    };
    // The loops were rendered when the page was built, beside the instruments.
    services.loopReader = [](MainThreadQueue& mainThread) { return std::make_shared<WebPackReader>(kPackUrl, mainThread); };
    return services;
}

}  // namespace clavis
