#include "engine/runtime/Runtime.h"

#include <algorithm>
#include <cstdio>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/scene/SampleSource.h"
#include "engine/audio/recording/Recorder.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "engine/core/DateTime.h"
#include "engine/core/Log.h"
#include "engine/core/SceneDumper.h"
#include "engine/core/TaskRunner.h"
#include "engine/core/ThreadTaskRunner.h"
#include "engine/midi/MidiAccess.h"
#include "engine/render/UiRenderer.h"
#include "engine/runtime/AnalyticsSdk.h"
#include "engine/runtime/WebBrowser.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiDriver.h"
#include "engine/ui/UiTypes.h"

namespace clavis {

Runtime::Runtime(EngineOptions options, RuntimeConfig config, PlatformServices services)
    : options_(std::move(options)), config_(std::move(config)), services_(std::move(services)) {
    if (options_.now) DateTime::SetFixedNow(options_.now);
    for (const auto& missing : services_.missing) Log::Info("this build has no " + missing);
    for (const auto& file : options_.openFiles) opens_.Add(file);
    // First made, last gone: every worker ends before its runner.
    tasks_ = owned_.Own(services_.tasks ? services_.tasks() : std::make_unique<ThreadTaskRunner>());
    StartSettings();
    StartAudio();
    StartSamples();
    StartMidi();
    StartScene();
}

Runtime::~Runtime() {
    if (options_.now) DateTime::SetFixedNow(std::nullopt);
    renderer_.reset();
    owned_.TearDown();
}

void Runtime::StartSettings() {
    settings_ = owned_.Own(services_.settings());
    if (!settings_->StartupProblem().empty()) notices_.Post(config_.texts.settingsNotRead(settings_->StartupProblem()));
    // A store that fails stays pending and is tried again; meanwhile the user knows.
    settings_->SetFailureListener([this](const std::string& message) { notices_.Post(config_.texts.settingsNotSaved(message)); });
    // A wait for a lock another program holds ends when the user asks to quit.
    SettingsStore::LockWait lockWait;
    lockWait.giveUp = [this] { return quit_.Requested() || (options_.quitBeforeStart && options_.quitBeforeStart()); };
    settings_->SetLockWait(std::move(lockWait));
    // Another copy's or program's changes reach the screen: the watcher wakes the main thread.
    settings_->Watch([this] { mainThread_.Post([this] { settings_->CheckForChanges(); }); });
    if (services_.linkOpener)
        browser_ = owned_.Own(services_.linkOpener(mainThread_, [this](const std::string& address, const std::string& problem) {
            notices_.PostCopyable(config_.texts.linkNotOpened(address, problem), address);
        }));
}

void Runtime::StartAudio() {
    audio::AudioEngineConfig audioConfig;
    audioConfig.limiter = options_.limiter;
    audio_ = &owned_.Make<audio::AudioEngine>(audioConfig);
    // What listens on the settings watcher's thread may reach the audio engine: the
    // watcher ends first.
    owned_.AtTearDown([this] { settings_->StopWatching(); });

    if (!config_.mixersFolder.empty()) {
        std::error_code error;
        std::vector<std::filesystem::path> mixerFiles;
        for (const auto& entry : std::filesystem::directory_iterator(options_.assetsDir / config_.mixersFolder, error))
            if (entry.path().extension() == ".json") mixerFiles.push_back(entry.path());
        std::sort(mixerFiles.begin(), mixerFiles.end());
        for (const auto& file : mixerFiles)
            if (auto mixer = audio_->LoadMixer(file.string()); !mixer) Log::Error("mixer " + file.string() + ": " + mixer.Message());
    }

    std::unique_ptr<audio::AudioDevice> device = services_.audioDevice ? services_.audioDevice(*audio_) : nullptr;
    if (!device) return;
    audio::AudioDeviceOptions deviceOptions;
    deviceOptions.blockFrames = options_.audioBufferFrames;
    // A lost server is reported, and reconnected, without waiting for input or a frame.
    deviceOptions.wake = [this] { mainThread_.Wake(); };
    if (Status opened = device->Open(*audio_, deviceOptions); opened) {
        if (!options_.headless)
            Log::Info("audio: " + std::string(device->Name()) + ", " + std::to_string(device->SampleRate()) + " Hz, " +
                      std::to_string(device->BlockFrames()) + " frames a block");
        device_ = owned_.Own(std::move(device));
    } else {
        notices_.Post(config_.texts.noSound(opened.Message(), std::string(device->Name())), Notices::Severity::Warning);
    }
}

void Runtime::StartSamples() {
    if (options_.loadInstruments && services_.samples) {
        SampleSourceSetup setup{options_, config_, notices_, mainThread_, *audio_, *tasks_, audio_->SampleRate()};
        auto samples = services_.samples(setup);
        if (samples) {
            samples_ = owned_.Own(std::move(*samples));
        } else {
            Log::Error("instruments: " + samples.Message() + " (the keys stay silent)");
            notices_.Post(config_.texts.instrumentsNotLoaded(samples.Message()), Notices::Severity::Error);
        }
    } else if (options_.loadInstruments && !config_.instrumentsFile.empty()) {
        // The application has instruments, and nothing here can make their notes.
        notices_.Post(config_.texts.noSampleSource, Notices::Severity::Error);
    }
    audio::ClipFileOptions clipFiles;
    clipFiles.assetsDir = options_.assetsDir;
    if (!options_.soundFont.empty()) clipFiles.soundFonts["fluid"] = options_.soundFont;
    clipFiles.sampleRate = audio_->SampleRate();
    clipFiles.retirer = audio_;
    clipFiles.mainThreadQueue = &mainThread_;
    if (config_.loopWorkers > 0) clipFiles.workers = config_.loopWorkers;
    clipFiles.renderLoopsAhead = !config_.loopsWhenChosen;
    clipFiles.loopBudgetBytes = config_.loopBudgetBytes;
    clipFiles.tasks = tasks_;
    if (services_.loopReader) clipFiles.loopReader = services_.loopReader(mainThread_);
    clips_ = &owned_.Make<audio::ClipLibrary>(samples_, options_.headless, std::move(clipFiles));
    // The device stops before the samples go: no callback plays from them after.
    if (device_) owned_.AtTearDown([device = device_] { device->Close(); });
    recorder_ = &owned_.Make<audio::Recorder>(*audio_, tasks_);  // finishes its files while the device still renders
    // A failed write is noticed within a frame, also by a loop that sleeps for want of input.
    recorder_->SetWake([this] { mainThread_.Post([] {}); });
    char latency[96];
    std::snprintf(latency, sizeof latency, "audio: the output lags the mix by %d frames (%.2f ms)",
                  audio_->OutputLatencyFrames(), audio_->OutputLatencyFrames() * 1000.0 / audio_->SampleRate());
    Log::Info(latency);
}

void Runtime::StartMidi() {
    // What the threads below still posted runs before the sound goes.
    owned_.AtTearDown([this] { mainThread_.RunPending(); });
    if (services_.analytics) analytics_ = owned_.Own(services_.analytics(mainThread_));

    midi::MidiOptions midiOptions;
    midiOptions.onNoSystem = [this](const std::string& reasons) { notices_.Post(config_.texts.noMidiSystem(reasons)); };
    if (services_.midiBackends) midiOptions.backends = services_.midiBackends(device_, *audio_);
    midi_ = &owned_.Make<midi::MidiAccess>(mainThread_, midiOptions);
    // A key played from a MIDI event starts a fixed delay after the event's own time
    // (to the frame, when the device counts the frames the event is stamped in), not
    // wherever the next audio block happens to begin. So does a key or a pointer
    // press, timed on the steady clock.
    audio_->SetInputTimeSource([this]() -> audio::PlayTime {
        const midi::MidiManager* manager = midi_ ? midi_->IfCreated() : nullptr;
        const midi::MidiEvent* event = manager ? manager->DeliveringEvent() : nullptr;
        if (!event) {
            if (inputMoment_.Current() != InputMoment::TimePoint{}) return audio::PlayTime::AtSteady(inputMoment_.Current());
            return {};
        }
        if (event->time.jackFrame && device_ && device_->SharesMidiFrameClock())
            return audio::PlayTime::AtDeviceFrame(*event->time.jackFrame);
        if (event->time.received != std::chrono::steady_clock::time_point{})
            return audio::PlayTime::AtSteady(event->time.received);
        return {};
    });
}

void Runtime::StartScene() {
    scene_ = &owned_.Make<Scene>(registry_);
    loader_ = &owned_.Make<SceneLoader>(*scene_, options_.assetsDir);
    scene_->SetService(settings_);
    scene_->SetService(&keyboard_);
    scene_->SetService(&inputMoment_);
    scene_->SetService(&mainThread_);
    scene_->SetService(tasks_);
    scene_->SetService(&quit_);
    scene_->SetService(&notices_);
    scene_->SetService(&opens_);
    if (analytics_) scene_->SetService(analytics_);
    if (browser_) scene_->SetService<WebBrowser>(browser_);
    scene_->SetService(loader_);
    scene_->MakeCurrent();
    scene_->SetService(audio_);
    scene_->SetService(clips_);
    scene_->SetService(recorder_);
    scene_->SetService(midi_);

    ui_ = &owned_.Make<UiContext>(*scene_, Vec2{float(options_.width), float(options_.height)});
    if (services_.fontFiles) ui_->SetFontFinder(services_.fontFiles);
    events_ = &owned_.Make<EventSystem>(*ui_);
    scene_->SetService(events_);
    driver_ = &owned_.Make<UiDriver>(*ui_, *events_);
    // The scene's objects go first (the MIDI bridge terminates MIDI, sources let go
    // of the engine), before the services they use.
    owned_.AtTearDown([this] { scene_->DestroyAll(); });

    audio::AudioSource::Register(registry_);
    RegisterUiTypes(registry_);

    AddDumpSection("notices", [this] {
        nlohmann::json shown = nlohmann::json::array();
        for (const auto& notice : notices_.Shown()) shown.push_back(notice.text);
        return shown;
    });
    AddDumpSection("mixers", [this] {
        nlohmann::json mixers = nlohmann::json::object();
        for (audio::Mixer* mixer : audio_->Mixers()) {
            nlohmann::json parameters = nlohmann::json::object();
            for (const auto& parameter : mixer->ParameterNames()) parameters[parameter] = mixer->GetFloat(parameter).value_or(0.0f);
            mixers[mixer->Name()] = parameters;
        }
        return mixers;
    });
}

audio::InstrumentBank* Runtime::Bank() { return dynamic_cast<audio::InstrumentBank*>(samples_); }

Status Runtime::LoadScene(std::string_view assetPath) {
    // A scene named on the command line may live anywhere; paths inside data files may not.
    if (std::filesystem::path(assetPath).is_absolute()) return loader_->LoadSceneFile(std::filesystem::path(assetPath));
    return loader_->LoadScene(assetPath);
}

void Runtime::Frame(float deltaTime) {
    if (scene_->HasQuit()) return;
    keyboard_.BeginFrame();
    mainThread_.RunPending();
    settings_->CheckForChanges();
    scene_->RunFrame(deltaTime);
    tasks_->RunSteps();  // where workers have no threads: what they made is installed below
    if (samples_) samples_->Poll();
    clips_->Poll();
    audio_->CollectGarbage();
    recorder_->Poll();
    PollDevice();
    for (const auto& step : frameSteps_) step(deltaTime);
    if (quit_.Requested()) Quit();
}

void Runtime::PollDevice() {
    if (!device_) return;
    device_->Poll();  // and reconnects after a lost server
    // One notice under one key: the return takes the place of the loss.
    if (!device_->Connected() && !deviceLostShown_) {
        deviceLostShown_ = true;
        notices_.Post(config_.texts.soundLost, Notices::Severity::Info, "sound-device");
        if (midi::MidiManager* manager = midi_ ? midi_->IfCreated() : nullptr) manager->CloseBackendsOnSoundDevice();
    } else if (device_->Connected() && deviceLostShown_) {
        deviceLostShown_ = false;
        notices_.Post(config_.texts.soundBack, Notices::Severity::Info, "sound-device");
        if (midi::MidiManager* manager = midi_ ? midi_->IfCreated() : nullptr) manager->ReopenBackendsOnSoundDevice();
    }
}

std::optional<Runtime::Clock::time_point> Runtime::NextFrameAt() {
    waitStart_ = Clock::now();
    if (!stepped_) {
        lastStart_ = waitStart_;
        announcedWake_ = lastStart_;
    } else {
        std::optional<double> dueIn = scene_->NextDueIn();
        if (tasks_->HasWork()) dueIn = 0.0;  // a worker stepped from the frame has more to do
        announcedWake_ = scheduler_.NextFrameAt(lastStart_, dueIn);
    }
    return announcedWake_;
}

void Runtime::Step(Clock::time_point now) {
    bool outside = true;  // woken by input or posted work, not by a due time
    if (mainThread_.HasPending()) {
        ++wakes_.posted;
    } else if (announcedWake_ && now >= *announcedWake_) {
        ++wakes_.due;
        outside = false;
    } else {
        ++wakes_.input;
    }
    FrameScheduler::Step step = stepped_ ? scheduler_.StepAt(lastStart_, waitStart_, now) : FrameScheduler::Step{};
    stepped_ = true;
    lastStart_ = now;
    scene_->PassTime(step.idleSeconds);
    Frame(step.deltaTime);
    // What came from outside may change what a component looks at in its Update
    // after that has run (one sets what another shows): a frame soon settles it,
    // as the next frame of a loop at the display rate would.
    if (outside) scene_->Settle();
}

void Runtime::Quit() {
    if (!scene_->HasQuit()) scene_->Quit();
    // A store that failed earlier gets its last chance.
    if (settings_->HasPending()) (void)settings_->StorePending();  // a failure reaches the log through the listener
    if (recorder_->IsRecording()) {
        Result<std::string> stopped = recorder_->Stop();
        Log::Info(stopped ? *stopped : stopped.Message());
    }
}

void Runtime::SetRenderer(std::unique_ptr<UiRenderer> renderer) { renderer_ = std::move(renderer); }

Result<UiRenderer*> Runtime::HeadlessRenderer() {
    if (!renderer_) {
        auto renderer = UiRenderer::CreateHeadless(*ui_, options_.width, options_.height, options_.assetsDir);
        if (!renderer) return Result<UiRenderer*>::Error(renderer.Message());
        renderer_ = std::move(*renderer);
    }
    return renderer_.get();
}

void Runtime::AddDumpSection(std::string name, std::function<nlohmann::json()> section) {
    dumpSections_.emplace_back(std::move(name), std::move(section));
}

void Runtime::AddScriptCommand(std::string name, ScriptCommand command) {
    scriptCommands_.emplace_back(std::move(name), std::move(command));
}

nlohmann::json Runtime::Dump() const {
    nlohmann::json settings = nlohmann::json::object();
    for (const auto& [key, value] : settings_->AllValues()) settings[key] = value;
    nlohmann::json dump = {{"time", scene_->Time().time},
                           {"frame", scene_->Time().frameCount},
                           {"settings", settings},
                           {"objects", DumpObjects(*scene_)}};
    for (const auto& [name, section] : dumpSections_) dump[name] = section();
    return dump;
}

}  // namespace clavis
