/*
 * Gathers what the program needs from the desktop into one PlatformServices value. It mostly
 * stores factories: little is opened here, and the settings store, sound device, MIDI backends and
 * instruments come into being when their factory is called. Two tables list the sound and MIDI
 * backends compiled in, and both the factories and the functions that report backend names read
 * them. The factories built from the options copy what they need, so they stay valid after the
 * options are gone. Features compiled out are named in the services' missing list.
 */
#include "engine/platform/DesktopServices.h"

#include <functional>
#include <memory>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/sdl/SdlAudioDevice.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/pack/SamplePack.h"
#include "engine/core/Notices.h"
#include "engine/runtime/RuntimeConfig.h"
#include "engine/midi/MidiBackend.h"
#include "engine/platform/WebBrowser.h"
#include "engine/runtime/AnalyticsSdk.h"
#include "engine/storage/SettingsStore.h"
#if CLAVIS_WITH_JACK
#include "engine/audio/backends/jack/JackAudioDevice.h"
#include "engine/midi/backends/jack/JackMidiBackend.h"
#endif
#if CLAVIS_WITH_ALSA
#include "engine/midi/backends/alsa/AlsaMidiBackend.h"
#endif

namespace clavis {

namespace {

using DeviceFactory = std::function<std::unique_ptr<audio::AudioDevice>()>;
using MidiFactory = std::function<std::unique_ptr<midi::MidiBackend>(audio::AudioDevice* device, audio::AudioEngine& audio,
                                                                      const EngineOptions& options)>;

// The name is what --audio is compared with, and make builds a new device on each call. Building
// is separate from opening, so a device can exist and still fail in Open.
struct AudioBackendEntry {
    const char* name;
    DeviceFactory make;
};
struct MidiBackendEntry {
    const char* name;
    MidiFactory make;
};

#if CLAVIS_WITH_JACK
// The JACK process thread: a note-on read from clavis:midi_in starts its voice at once.
void StartFromJackMidi(void* audio, const uint8_t* bytes, size_t size, uint32_t frame, uint32_t offset) {
    // JACK hands over whole messages. A note-on of velocity 0 is a release: not here.
    if (size != 3 || (bytes[0] & 0xF0) != 0x90 || bytes[2] == 0) return;
    // Masking with 0xF0 drops the channel, so 0x90 and 0x93 both pass as note-ons. The cast holds
    // because MidiBackends registers this function together with the address of an AudioEngine;
    // any other pointer in that listener would break it.
    static_cast<audio::AudioEngine*>(audio)->StartFromInput(bytes[1], bytes[2], frame, static_cast<int>(offset));
}
#endif

// The registrations. SDL's device is always there (the fallback).
const std::vector<AudioBackendEntry>& AudioBackends() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The table's order is also the order in which DesktopAudioBackends lists the names.
    static const std::vector<AudioBackendEntry> backends = {
        {"sdl", [] { return std::make_unique<audio::SdlAudioDevice>(); }},
#if CLAVIS_WITH_JACK
        {"jack", [] { return std::make_unique<audio::JackAudioDevice>(); }},
#endif
    };
    return backends;
}

const std::vector<MidiBackendEntry>& MidiBackends() {
    // Unlike the sound table, where one entry is picked by name, every entry here is put to use.
    // The table is empty when neither ALSA nor JACK is compiled in.
    static const std::vector<MidiBackendEntry> backends = {
#if CLAVIS_WITH_ALSA
        {"alsa", [](audio::AudioDevice*, audio::AudioEngine&, const EngineOptions&) -> std::unique_ptr<midi::MidiBackend> {
             return std::make_unique<midi::AlsaMidiBackend>(midi::AlsaMidiBackend::Settings{});
         }},
#endif
#if CLAVIS_WITH_JACK
        // The JACK pair: on the JACK sound device's client when that is the device.
        {"jack", [](audio::AudioDevice* device, audio::AudioEngine& audio, const EngineOptions& options) -> std::unique_ptr<midi::MidiBackend> {
             midi::JackMidiBackend::Settings settings;
             // The cast gives null for a null device as well as for another kind of device. The
             // settings then keep their defaults: no shared client and no listener.
             if (auto* jack = dynamic_cast<audio::JackAudioDevice*>(device)) {
                 settings.share = {jack->SharedClient(), jack->CycleHookSetter(), jack->ShutdownHookSetter()};
                 // The listener keeps a bare pointer to the audio engine, so the engine has to
                 // outlive the backend. It is set only when the client is shared, because the
                 // start offset has meaning only within the sound device's own cycle.
                 if (options.midiStartOnAudioThread) settings.listener = {&StartFromJackMidi, &audio};
             }
             return std::make_unique<midi::JackMidiBackend>(settings);
         }},
#endif
    };
    return backends;
}

// A device this build lacks: it fails to open and says so, as a missing server would.
class UnavailableAudioDevice final : public audio::AudioDevice {
public:
    explicit UnavailableAudioDevice(std::string name) : name_(std::move(name)) {}
    // Nothing is touched before failing, so Close has nothing to undo. With the name "jack" the
    // message reads "this build of the program has no jack sound output".
    Status Open(audio::AudioEngine&, const audio::AudioDeviceOptions&) override {
        return Status::Error("this build of the program has no " + name_ + " sound output");
    }
    void Close() override {}
    int SampleRate() const override { return 0; }
    int BlockFrames() const override { return 0; }
    // The view points into name_, so it is valid only while the device lives.
    std::string_view Name() const override { return name_; }

private:
    std::string name_;
};

// The instruments read from a pack rendered beforehand (clavis-pack).
Result<std::unique_ptr<audio::SampleSource>> PackSamples(const SampleSourceSetup& setup) {
    audio::SamplePack::Options packOptions;
    packOptions.sampleRate = setup.sampleRate;
    packOptions.retirer = &setup.retirer;
    Notices* notices = &setup.notices;
    auto broken = setup.config.texts.packInstrumentBroken;
    // The handler owns a copy of the text function and a plain pointer to the notices, not a
    // reference to setup, so it can run after this function has returned. The notices must outlive
    // the pack.
    packOptions.onBroken = [notices, broken](const std::string& instrument, const std::string& problem) {
        notices->Post(broken(instrument, problem), Notices::Severity::Warning);
    };
    auto pack = audio::SamplePack::Open(setup.options.samples, std::move(packOptions));
    if (!pack) return pack.AsStatus();
    return std::unique_ptr<audio::SampleSource>(std::move(*pack));
}

#if CLAVIS_WITH_FLUIDSYNTH
// The instruments rendered from SoundFonts as they are needed.
Result<std::unique_ptr<audio::SampleSource>> SoundFontBank(const SampleSourceSetup& setup) {
    using R = Result<std::unique_ptr<audio::SampleSource>>;
    const RuntimeConfig& config = setup.config;
    audio::InstrumentBankOptions bankOptions;
    // Only the "fluid" entry is replaced; without --soundfont the bank's default for it stays.
    if (!setup.options.soundFont.empty()) bankOptions.soundFonts["fluid"] = setup.options.soundFont;
    bankOptions.retirer = &setup.retirer;
    bankOptions.mainThreadQueue = &setup.mainThread;
    bankOptions.tasks = &setup.tasks;
    bankOptions.sampleRate = setup.sampleRate;
    // Zero in the configuration means "not set" for both budgets and the pin window: the bank then
    // keeps its own default.
    if (config.bankBudgetBytes) bankOptions.budgetBytes = config.bankBudgetBytes;
    if (config.bankPrefetchBudgetBytes) bankOptions.prefetchBudgetBytes = config.bankPrefetchBudgetBytes;
    if (config.bankPinWindow.count()) bankOptions.pinWindow = config.bankPinWindow;
    // Headless runs render on demand only, so that every run does the same work.
    bankOptions.prefetchOthers = !setup.options.headless;
    // Tested before the path is joined, since the assets folder joined with an empty name is still
    // the folder, not a file.
    if (config.instrumentsFile.empty()) return R::Error("no instruments file is configured");
    auto bank = audio::InstrumentBank::Load((setup.options.assetsDir / config.instrumentsFile).string(), bankOptions);
    if (!bank) return R::Error(bank.Message());
    // Missing SoundFonts are not a failure: the bank is returned all the same and the user gets a
    // notice. When several are missing, only the first is named.
    if (!(*bank)->HasSoundFont())
        setup.notices.Post(config.texts.noSamples, Notices::Severity::Error);
    else if (!(*bank)->MissingSoundFonts().empty())
        setup.notices.Post(config.texts.someSamplesMissing((*bank)->MissingSoundFonts().front()));
    return std::unique_ptr<audio::SampleSource>(std::move(*bank));
}
#endif

}  // namespace

std::vector<std::string> DesktopAudioBackends() {
    std::vector<std::string> names;
    for (const auto& backend : AudioBackends()) names.push_back(backend.name);
    return names;
}

std::vector<std::string> DesktopMidiBackends() {
    std::vector<std::string> names;
    for (const auto& backend : MidiBackends()) names.push_back(backend.name);
    return names;
}

PlatformServices DesktopServices(const EngineOptions& options) {
    PlatformServices services;
    // Settled once, so that the settings store and the analytics folder below start from the same
    // path.
    std::filesystem::path settingsFile = options.settingsFile.empty() ? SettingsStore::DefaultPath() : options.settingsFile;
    // A settings lock another program holds at start-up is waited for a bounded time,
    // less once a quit signal came.
    SettingsStore::LockWait lockWait;
    lockWait.giveUp = options.quitBeforeStart;
    services.fontFiles = FindFontFiles;  // fontconfig's answer, or the standard font folders
    services.settings = [settingsFile, lockWait] { return std::make_unique<SettingsStore>(settingsFile, lockWait); };
    // The analytics folder sits beside the settings file: "conf/settings.json" gives
    // "conf/analytics". A bare "settings.json" has no parent, which leaves "analytics" in the
    // current folder.
    std::filesystem::path stateFolder = settingsFile.has_parent_path() ? settingsFile.parent_path() / "analytics" : "analytics";
    services.analytics = [stateFolder](MainThreadQueue& mainThread) {
        return std::make_unique<AnalyticsSdk>(mainThread, stateFolder.string());
    };
    services.linkOpener = [](MainThreadQueue& mainThread, DesktopWebBrowser::FailureHandler onFailed) {
        return std::make_unique<DesktopWebBrowser>(mainThread, std::move(onFailed));
    };

    if (!options.headless && options.audio != "none") {
        std::string name = options.audio;
        // The name is looked up only when the factory runs. One that is not in the table, such as
        // "jack" in a build without it, yields a device whose Open reports the reason.
        services.audioDevice = [name](audio::AudioEngine&) -> std::unique_ptr<audio::AudioDevice> {
            for (const auto& backend : AudioBackends())
                if (name == backend.name) return backend.make();
            return std::make_unique<UnavailableAudioDevice>(name);
        };
    }
    // Without --midi the mode decides: on with real time, off when headless. An explicit "all"
    // turns system MIDI on even when headless, and "virtual" turns it off even with a window.
    bool systemMidi = options.midi.empty() ? !options.headless : options.midi == "all";
    if (systemMidi) {
        // Each factory made here copies the options but keeps the device pointer and a reference
        // to the audio engine, so both must still exist when it is called.
        services.midiBackends = [options](audio::AudioDevice* device, audio::AudioEngine& audio) {
            std::vector<midi::MidiBackendFactory> factories;
            for (const auto& backend : MidiBackends())
                factories.push_back([make = backend.make, device, &audio, options] { return make(device, audio, options); });
            return factories;
        };
    }
#if CLAVIS_WITH_FLUIDSYNTH
    services.samples = SoundFontBank;
#else
    services.missing.push_back("FluidSynth (instruments play from a sample pack only)");
#endif
    // Comes after the SoundFont choice on purpose: a sample pack named on the command line
    // replaces it.
    if (!options.samples.empty()) services.samples = PackSamples;
#if !CLAVIS_WITH_JACK
    services.missing.push_back("JACK support (sound and MIDI)");
#endif
#if !CLAVIS_WITH_ALSA
    services.missing.push_back("ALSA MIDI support");
#endif
#if !CLAVIS_WITH_FONTCONFIG
    services.missing.push_back("fontconfig (the UI font is looked for in the standard font folders)");
#endif
    return services;
}

}  // namespace clavis
