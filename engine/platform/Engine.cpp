#include "engine/platform/Engine.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/jack/JackAudioDevice.h"
#include "engine/audio/backends/null/OfflineRenderer.h"
#include "engine/audio/backends/sdl/SdlAudioDevice.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "engine/core/Log.h"
#include "engine/core/SceneDumper.h"
#include "engine/midi/MidiAccess.h"
#include "engine/midi/backends/virtual/VirtualMidiBackend.h"
#include "engine/platform/HeadlessRunner.h"
#include "engine/ui/UiTypes.h"

namespace clavis {

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
    std::filesystem::path settingsFile = options_.settingsFile.empty() ? SettingsStore::DefaultPath() : options_.settingsFile;
    settings_ = std::make_unique<SettingsStore>(settingsFile);
    std::filesystem::path stateFolder = settingsFile.has_parent_path() ? settingsFile.parent_path() / "analytics" : "analytics";
    analytics_ = std::make_unique<AnalyticsSdk>(mainThread_, stateFolder.string());

    StartAudio();

    midi::MidiOptions midiOptions;
    bool systemMidi = options_.midi.empty() ? !options_.headless : options_.midi == "all";
    midiOptions.alsa = midiOptions.jack = systemMidi;
    if (jack_) midiOptions.jackShare = {jack_->SharedClient(), jack_->CycleHookSetter()};
    midi_ = std::make_unique<midi::MidiAccess>(mainThread_, midiOptions);

    scene_ = std::make_unique<Scene>(registry_);
    loader_ = std::make_unique<SceneLoader>(*scene_, options_.assetsDir);
    scene_->SetService(settings_.get());
    scene_->SetService(&keyboard_);
    scene_->SetService(&mainThread_);
    scene_->SetService(&quit_);
    scene_->SetService(analytics_.get());
    scene_->SetService(loader_.get());
    scene_->SetService(audio_.get());
    scene_->SetService(clips_.get());
    scene_->SetService(midi_.get());

    audio::AudioSource::Register(registry_);
    RegisterUiTypes(registry_);
    AddAudioCommands();
    AddMidiCommands();
}

Engine::~Engine() {
    // The scene first (the MIDI bridge terminates MIDI, sources let go of the engine),
    // then the threads that post to the main thread, then the sound.
    scene_.reset();
    midi_.reset();
    analytics_.reset();
    mainThread_.RunPending();
    if (device_) device_->Close();
    bank_.reset();
    device_.reset();
}

void Engine::StartAudio() {
    audio_ = std::make_unique<audio::AudioEngine>();

    std::error_code error;
    std::vector<std::filesystem::path> mixerFiles;
    for (const auto& entry : std::filesystem::directory_iterator(options_.assetsDir / "mixers", error))
        if (entry.path().extension() == ".json") mixerFiles.push_back(entry.path());
    std::sort(mixerFiles.begin(), mixerFiles.end());
    for (const auto& file : mixerFiles)
        if (auto mixer = audio_->LoadMixer(file.string()); !mixer) Log::Error("mixer " + file.string() + ": " + mixer.Message());

    audio::AudioDeviceOptions deviceOptions;
    deviceOptions.blockFrames = options_.audioBufferFrames;
    if (options_.headless) {
        auto offline = std::make_unique<audio::OfflineRenderer>();
        if (offline->Open(*audio_, deviceOptions)) {
            offline_ = offline.get();
            device_ = std::move(offline);
        }
    } else if (options_.audio != "none") {
        std::unique_ptr<audio::AudioDevice> device;
        if (options_.audio == "jack") {
            auto jack = std::make_unique<audio::JackAudioDevice>();
            jack_ = jack.get();
            device = std::move(jack);
        } else {
            device = std::make_unique<audio::SdlAudioDevice>();
        }
        if (Status opened = device->Open(*audio_, deviceOptions); opened) {
            Log::Info("audio: " + std::string(device->Name()) + ", " + std::to_string(device->SampleRate()) + " Hz, " +
                      std::to_string(device->BlockFrames()) + " frames a block");
            device_ = std::move(device);
        } else {
            Log::Warning("no sound: " + opened.Message() + " (Clavis runs silent; try --audio jack or check the sound system)");
            jack_ = nullptr;
        }
    }

    audio::InstrumentBankOptions bankOptions;
    if (!options_.soundFont.empty()) bankOptions.soundFonts["fluid"] = options_.soundFont;
    bankOptions.retirer = audio_.get();
    bankOptions.mainThreadQueue = &mainThread_;
    bankOptions.sampleRate = audio_->SampleRate();
    // Headless runs render on demand only, so that every run does the same work.
    bankOptions.prefetchOthers = !options_.headless;
    if (options_.loadInstruments) {
        auto bank = audio::InstrumentBank::Load((options_.assetsDir / "instruments.json").string(), bankOptions);
        if (bank)
            bank_ = std::move(*bank);
        else
            Log::Error("instrument bank: " + bank.Message() + " (the keys stay silent)");
    }
    clips_ = std::make_unique<audio::ClipLibrary>(bank_.get(), options_.headless);
}

void Engine::AddAudioCommands() {
    AddDumpSection("mixers", [this] {
        nlohmann::json mixers = nlohmann::json::object();
        for (const char* name : {"InstrumentMixer", "AccompanimentMixer"}) {
            audio::Mixer* mixer = audio_->FindMixer(name);
            if (!mixer) continue;
            nlohmann::json parameters = nlohmann::json::object();
            for (const auto& parameter : mixer->ParameterNames()) parameters[parameter] = mixer->GetFloat(parameter).value_or(0.0f);
            mixers[name] = parameters;
        }
        return mixers;
    });
    AddHeadlessCommand("record", [this](const std::vector<std::string>& args) {
        if (!offline_) return Status::Error("no offline audio device");
        if (args.size() == 2 && args[0] == "start") return offline_->StartRecording(args[1]);
        if (args.size() == 1 && args[0] == "stop") return offline_->StopRecording();
        return Status::Error("usage: record start FILE | record stop");
    });
}

void Engine::AddMidiCommands() {
    AddHeadlessCommand("midi", [this](const std::vector<std::string>& args) {
        midi::MidiManager* manager = midi_->IfCreated();
        if (!manager || !manager->IsInitialized()) return Status::Error("MIDI is not initialized (the scene has no MIDI bridge)");
        midi::VirtualMidiBackend& device = manager->Virtual();
        if (args.size() == 2 && (args[0] == "attach" || args[0] == "detach")) {
            bool done = args[0] == "attach" ? device.Attach(args[1]) : device.Detach(args[1]);
            if (!done) return Status::Error("cannot " + args[0] + " " + args[1]);
        } else if (args.size() == 1 || args.size() == 2) {
            auto bytes = midi::VirtualMidiBackend::ParseHex(args[0]);
            if (!bytes) return Status::Error(bytes.Message());
            std::string id = args.size() == 2 ? args[1] : std::string(midi::VirtualMidiBackend::kDefaultDeviceId);
            if (!device.Feed(id, *bytes)) return Status::Error("cannot feed MIDI bytes to " + id);
        } else {
            return Status::Error("usage: midi HEXBYTES [DEVICE] | midi attach|detach DEVICE");
        }
        // The parser hands events to the main thread; deliver them now, between frames.
        for (int i = 0; i < 100 && mainThread_.HasPending(); ++i) mainThread_.RunPending();
        return Status();
    });
}

Status Engine::LoadScene(std::string_view assetPath) {
    // A scene named on the command line may live anywhere; paths inside data files may not.
    if (std::filesystem::path(assetPath).is_absolute()) {
        auto text = ReadTextFile(std::filesystem::path(assetPath), SceneLoader::kMaxFileBytes);
        if (!text) return text.AsStatus();
        return loader_->LoadSceneText(*text, assetPath);
    }
    return loader_->LoadScene(assetPath);
}

void Engine::Frame(float deltaTime) {
    if (scene_->HasQuit()) return;
    keyboard_.BeginFrame();
    mainThread_.RunPending();
    scene_->RunFrame(deltaTime);
    if (bank_) bank_->Poll();
    audio_->CollectGarbage();
    if (jack_) jack_->ReportStatus();
    if (offline_) {
        auto rendered = offline_->Advance(deltaTime);
        if (audioTap_) audioTap_(rendered.data(), rendered.size() / 2);
    }
    if (quit_.Requested()) Quit();
}

void Engine::Quit() {
    if (!scene_->HasQuit()) scene_->Quit();
    if (offline_ && offline_->IsRecording()) offline_->StopRecording();
}

void Engine::AddDumpSection(std::string name, std::function<nlohmann::json()> section) {
    dumpSections_.emplace_back(std::move(name), std::move(section));
}

void Engine::AddHeadlessCommand(std::string name, std::function<Status(const std::vector<std::string>&)> command) {
    headlessCommands_.emplace_back(std::move(name), std::move(command));
}

nlohmann::json Engine::Dump() const {
    nlohmann::json settings = nlohmann::json::object();
    for (const auto& [key, value] : settings_->Values()) settings[key] = value;
    nlohmann::json dump = {{"time", scene_->Time().time},
                           {"frame", scene_->Time().frameCount},
                           {"settings", settings},
                           {"objects", DumpObjects(*scene_)}};
    for (const auto& [name, section] : dumpSections_) dump[name] = section();
    return dump;
}

int Engine::Run() {
    if (options_.headless) return RunHeadless();
    if (options_.noWindow) return RunRealtime([] { return true; }, [] {});
    return RunWindow();
}

int Engine::RunRealtime(const std::function<bool()>& beforeFrame, const std::function<void()>& afterFrame) {
    using Clock = MainThreadQueue::Clock;
    constexpr auto kFramePeriod = std::chrono::microseconds(16667);
    RealClock clock;
    clock.NextFrame();
    auto nextFrame = Clock::now();
    while (!HasQuit()) {
        if (!beforeFrame()) quit_.Request();
        Frame(clock.NextFrame());
        afterFrame();
        nextFrame += kFramePeriod;
        if (nextFrame < Clock::now()) nextFrame = Clock::now();  // fell behind: do not race to catch up
        while (!HasQuit() && Clock::now() < nextFrame) {
            if (mainThread_.WaitUntil(nextFrame)) mainThread_.RunPending();
            if (quit_.Requested()) Quit();
        }
    }
    return 0;
}

int Engine::RunHeadless() {
    HeadlessRunner runner(*this);
    for (const auto& [name, command] : headlessCommands_) runner.AddCommand(name, command);
    int code = options_.script == "-" ? runner.RunStandardInput() : runner.RunFile(options_.script);
    Quit();
    return code;
}

int Engine::RunWindow() {
    Log::Error("this build has no window yet; run with --headless --script FILE");
    return 1;
}

}  // namespace clavis
