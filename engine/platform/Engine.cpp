#include "engine/platform/Engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/jack/JackAudioDevice.h"
#include "engine/audio/backends/null/OfflineRenderer.h"
#include "engine/audio/backends/sdl/SdlAudioDevice.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/recording/Recorder.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "engine/core/Log.h"
#include "engine/core/SceneDumper.h"
#include "engine/midi/MidiAccess.h"
#include "engine/midi/backends/virtual/VirtualMidiBackend.h"
#include "engine/platform/Display.h"
#include "engine/platform/FrameScheduler.h"
#include "engine/platform/HeadlessRunner.h"
#include "engine/platform/SoundLibraryMessages.h"
#include "engine/input/KeyNames.h"
#include "engine/render/OpenGlProbe.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/SdlUiInput.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiDriver.h"
#include "engine/ui/UiTypes.h"

#include <SDL.h>
#include <SDL_image.h>

namespace clavis {

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
    if (options_.now) DateTime::SetFixedNow(options_.now);
    std::filesystem::path settingsFile = options_.settingsFile.empty() ? SettingsStore::DefaultPath() : options_.settingsFile;
    settings_ = std::make_unique<SettingsStore>(settingsFile);
    if (!settings_->StartupProblem().empty()) notices_.Post("Your settings were not read: " + settings_->StartupProblem() + ".");
    // A store that fails stays pending and is tried again; meanwhile the user knows.
    settings_->SetFailureListener([this](const std::string& message) {
        notices_.Post("Your settings could not be saved: " + message + ". Clavis keeps them and tries again.");
    });
    std::filesystem::path stateFolder = settingsFile.has_parent_path() ? settingsFile.parent_path() / "analytics" : "analytics";
    analytics_ = std::make_unique<AnalyticsSdk>(mainThread_, stateFolder.string());
    browser_ = std::make_unique<DesktopWebBrowser>();

    if (!options_.headless) SilenceSoundLibraryMessages();
    // Started first, so that it runs beside the sound's and the scene's start-up.
    if (!options_.headless && !options_.noWindow && options_.renderer == "auto") openGlProbe_ = std::make_unique<OpenGlProbe>();
    StartAudio();

    midi::MidiOptions midiOptions;
    midiOptions.onNoSystem = [this](const std::string& reasons) {
        notices_.Post("MIDI keyboards cannot play: no MIDI system is running (" + reasons +
                      "). Connect the keyboard, start JACK or load the ALSA sequencer (modprobe snd-seq), then restart Clavis.");
    };
    bool systemMidi = options_.midi.empty() ? !options_.headless : options_.midi == "all";
    midiOptions.alsa = midiOptions.jack = systemMidi;
    if (jack_) midiOptions.jackShare = {jack_->SharedClient(), jack_->CycleHookSetter(), jack_->ShutdownHookSetter()};
    if (jack_ && options_.midiStartOnAudioThread) midiOptions.jackListener = {&Engine::OnJackMidiEvent, this};
    midi_ = std::make_unique<midi::MidiAccess>(mainThread_, midiOptions);
    // A key played from a MIDI event starts a fixed delay after the event's own time
    // (to the frame, under JACK), not wherever the next audio block happens to begin.
    // So does a key or a pointer press, timed on the steady clock.
    audio_->SetInputTimeSource([this]() -> audio::PlayTime {
        const midi::MidiManager* manager = midi_ ? midi_->IfCreated() : nullptr;
        const midi::MidiEvent* event = manager ? manager->DeliveringEvent() : nullptr;
        if (!event) {
            if (inputMoment_.Current() != InputMoment::TimePoint{}) return audio::PlayTime::AtSteady(inputMoment_.Current());
            return {};
        }
        // JACK frame times are the audio device's own clock only when that is the JACK device.
        if (event->time.jackFrame && jack_) return audio::PlayTime::AtDeviceFrame(*event->time.jackFrame);
        if (event->time.received != std::chrono::steady_clock::time_point{})
            return audio::PlayTime::AtSteady(event->time.received);
        return {};
    });

    scene_ = std::make_unique<Scene>(registry_);
    loader_ = std::make_unique<SceneLoader>(*scene_, options_.assetsDir);
    scene_->SetService(settings_.get());
    scene_->SetService(&keyboard_);
    scene_->SetService(&inputMoment_);
    scene_->SetService(&mainThread_);
    scene_->SetService(&quit_);
    scene_->SetService(&notices_);
    scene_->SetService(analytics_.get());
    scene_->SetService<WebBrowser>(browser_.get());
    scene_->SetService(loader_.get());
    scene_->MakeCurrent();
    scene_->SetService(audio_.get());
    scene_->SetService(clips_.get());
    scene_->SetService(recorder_.get());
    scene_->SetService(midi_.get());

    ui_ = std::make_unique<UiContext>(*scene_, Vec2{float(options_.width), float(options_.height)});
    events_ = std::make_unique<EventSystem>(*ui_);
    scene_->SetService(events_.get());
    driver_ = std::make_unique<UiDriver>(*ui_, *events_);

    audio::AudioSource::Register(registry_);
    RegisterUiTypes(registry_);
    AddAudioCommands();
    AddMidiCommands();
    AddUiCommands();
}

Engine::~Engine() {
    if (options_.now) DateTime::SetFixedNow(std::nullopt);
    renderer_.reset();
    openGlProbe_.reset();
    // The scene first (the MIDI bridge terminates MIDI, sources let go of the engine),
    // then the threads that post to the main thread, then the sound.
    if (scene_) scene_->DestroyAll();
    driver_.reset();
    events_.reset();
    ui_.reset();
    scene_.reset();
    midi_.reset();
    analytics_.reset();
    mainThread_.RunPending();
    recorder_.reset();  // finishes its files while the device still renders
    if (device_) device_->Close();
    clips_.reset();  // its workers may share the bank's font lock
    bank_.reset();
    device_.reset();
}

void Engine::OnJackMidiEvent(void* self, const uint8_t* bytes, size_t size, uint32_t frame, uint32_t offset) {
    // JACK hands over whole messages. A note-on of velocity 0 is a release: not here.
    if (size != 3 || (bytes[0] & 0xF0) != 0x90 || bytes[2] == 0) return;
    static_cast<Engine*>(self)->audio_->StartFromInput(bytes[1], bytes[2], frame, static_cast<int>(offset));
}

void Engine::StartAudio() {
    audio::AudioEngineConfig audioConfig;
    audioConfig.limiter = options_.limiter;
    audio_ = std::make_unique<audio::AudioEngine>(audioConfig);

    std::error_code error;
    std::vector<std::filesystem::path> mixerFiles;
    for (const auto& entry : std::filesystem::directory_iterator(options_.assetsDir / "mixers", error))
        if (entry.path().extension() == ".json") mixerFiles.push_back(entry.path());
    std::sort(mixerFiles.begin(), mixerFiles.end());
    for (const auto& file : mixerFiles)
        if (auto mixer = audio_->LoadMixer(file.string()); !mixer) Log::Error("mixer " + file.string() + ": " + mixer.Message());

    audio::AudioDeviceOptions deviceOptions;
    deviceOptions.blockFrames = options_.audioBufferFrames;
    // A lost JACK server is reported, and reconnected, without waiting for a frame.
    deviceOptions.wake = [this] { mainThread_.Wake(); };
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
            std::string advice = options_.audio == "jack"
                                     ? "Start the JACK server (jackd or qjackctl), or run clavis --audio sdl for the default sound device."
                                     : "Check that a sound device is connected and not taken by another program; with a JACK server "
                                       "running, try clavis --audio jack.";
            notices_.Post("No sound: " + opened.Message() + ". The keys play silently. " + advice, Notices::Severity::Warning);
            jack_ = nullptr;
        }
    }

    audio::InstrumentBankOptions bankOptions;
    if (!options_.soundFont.empty()) bankOptions.soundFonts["fluid"] = options_.soundFont;
    bankOptions.retirer = audio_.get();
    bankOptions.mainThreadQueue = &mainThread_;
    bankOptions.sampleRate = audio_->SampleRate();
    // Rendered samples kept in memory: the program itself (its synths, the samples
    // the head renderer keeps loaded, the loops) takes about 170 MB, so it stays
    // under 400 MB however many instruments are visited. Only instruments asked for
    // within the last 200 ms may go over the budget, and the ones rendered ahead
    // without being asked for fill it only to 32 MB (one or two). An instrument
    // dropped costs little: its first press sounds at once from a head, and all its
    // keys are back within about 100 ms.
    bankOptions.budgetBytes = size_t{128} << 20;
    bankOptions.prefetchBudgetBytes = size_t{32} << 20;
    bankOptions.pinWindow = std::chrono::milliseconds(200);
    // Headless runs render on demand only, so that every run does the same work.
    bankOptions.prefetchOthers = !options_.headless;
    if (options_.loadInstruments) {
        auto bank = audio::InstrumentBank::Load((options_.assetsDir / "instruments.json").string(), bankOptions);
        const char* install =
            "Install the fluid-soundfont-gm package, or start Clavis with --soundfont FILE naming a General MIDI SoundFont.";
        if (bank) {
            bank_ = std::move(*bank);
            if (!bank_->HasSoundFont())
                notices_.Post(std::string("No SoundFont found: the keys are silent. ") + install, Notices::Severity::Error);
            else if (!bank_->MissingSoundFonts().empty())
                notices_.Post("Some instruments sound different: " + bank_->MissingSoundFonts().front() +
                              ". Start Clavis with --soundfont FILE to name another General MIDI SoundFont.");
        } else {
            Log::Error("instrument bank: " + bank.Message() + " (the keys stay silent)");
            notices_.Post("The instruments could not be loaded (" + bank.Message() + "): the keys are silent. Reinstall Clavis.",
                          Notices::Severity::Error);
        }
    }
    audio::ClipFileOptions clipFiles;
    clipFiles.assetsDir = options_.assetsDir;
    clipFiles.soundFonts = bankOptions.soundFonts;
    clipFiles.sampleRate = audio_->SampleRate();
    clipFiles.retirer = audio_.get();
    clipFiles.mainThreadQueue = &mainThread_;
    clips_ = std::make_unique<audio::ClipLibrary>(bank_.get(), options_.headless, std::move(clipFiles));
    recorder_ = std::make_unique<audio::Recorder>(*audio_);
    char latency[96];
    std::snprintf(latency, sizeof latency, "audio: the master limiter delays the output by %d frames (%.2f ms)",
                  audio_->OutputLatencyFrames(), audio_->OutputLatencyFrames() * 1000.0 / audio_->SampleRate());
    Log::Info(latency);
}

void Engine::AddAudioCommands() {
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
    AddHeadlessCommand("record", [this](const std::vector<std::string>& args) {
        Status done;
        if (args.size() == 2 && args[0] == "start") {
            done = recorder_->StartAudio(args[1]);
        } else if (args.size() == 2 && args[0] == "midi") {
            done = recorder_->StartMidi(args[1]);
        } else if (args.size() == 1 && args[0] == "stop") {
            Result<std::string> stopped = recorder_->Stop();
            if (!stopped) return stopped.AsStatus();
            Log::Info(*stopped);
        } else {
            return Status::Error("usage: record start WAVFILE | record midi MIDIFILE | record stop");
        }
        return done;
    });
}

void Engine::AddMidiCommands() {
    AddHeadlessCommand("midi", [this](const std::vector<std::string>& args) {
        midi::MidiManager* manager = midi_->IfCreated();
        if (!manager || !manager->IsInitialized()) {
            // Components initialize MIDI in their start-up, which runs in the first frame.
            if (scene_->Time().frameCount == 0) return Status::Error("MIDI is not initialized yet: the scene starts in its first frame (run \"frame\" first)");
            return Status::Error("MIDI is not initialized (nothing in the scene initialized it)");
        }
        midi::VirtualMidiBackend& device = manager->Virtual();
        if (args.size() == 2 && (args[0] == "attach" || args[0] == "detach")) {
            bool done = args[0] == "attach" ? device.Attach(args[1]) : device.Detach(args[1]);
            if (!done) return Status::Error("cannot " + args[0] + " " + args[1]);
        } else if (args.size() == 1 || args.size() == 2) {
            auto bytes = midi::VirtualMidiBackend::ParseHex(args[0]);
            if (!bytes) return Status::Error(bytes.Message());
            std::string id = args.size() == 2 ? args[1] : std::string(midi::VirtualMidiBackend::kDefaultDeviceId);
            if (device.IsDetached(id))
                return Status::Error("the MIDI device " + id + " is detached and takes no bytes; attach it again first (midi attach " +
                                     id + ")");
            // In slices, delivering each before the next, so that a long run of bytes
            // never waits in the main-thread queue all at once (and is never refused by it).
            constexpr size_t kSlice = 3 * 1024;
            std::span<const uint8_t> all(*bytes);
            for (size_t at = 0; at < all.size() || at == 0; at += kSlice) {
                if (!device.Feed(id, all.subspan(at, std::min(kSlice, all.size() - at)))) return Status::Error("cannot feed MIDI bytes to " + id);
                mainThread_.RunPending();
                audio_->CollectGarbage();  // what the notes let go of, as a frame would
                if (all.empty()) break;
            }
        } else {
            return Status::Error("usage: midi HEXBYTES [DEVICE] | midi attach|detach DEVICE");
        }
        // The parser hands events to the main thread; deliver them now, between frames.
        for (int i = 0; i < 100 && mainThread_.HasPending(); ++i) mainThread_.RunPending();
        return Status();
    });
}

void Engine::AddUiCommands() {
    using Args = std::vector<std::string>;
    AddHeadlessCommand("pointer", [this](const Args& args) {
        float x = 0, y = 0;
        int finger = 0;
        if ((args.size() != 3 && args.size() != 4) || (args[0] != "down" && args[0] != "move" && args[0] != "up") ||
            !ParseScriptFloat(args[1], x) || !ParseScriptFloat(args[2], y) || (args.size() == 4 && !ParseScriptInt(args[3], finger)) || finger < 0)
            return Status::Error("usage: pointer down|move|up X Y [FINGER]");
        if (args[0] == "down") driver_->PointerDown(finger, x, y);
        if (args[0] == "move") driver_->PointerMove(finger, x, y);
        if (args[0] == "up") driver_->PointerUp(finger, x, y);
        return Status();
    });
    AddHeadlessCommand("tap", [this](const Args& args) {
        if (args.size() != 1) return Status::Error("usage: tap OBJECT_PATH");
        return driver_->Tap(args[0]);
    });
    AddHeadlessCommand("link", [this](const Args& args) {
        int index = 0;
        if (args.size() != 2 || !ParseScriptInt(args[1], index)) return Status::Error("usage: link OBJECT_PATH INDEX");
        return driver_->ClickLink(args[0], index);
    });
    AddHeadlessCommand("slider", [this](const Args& args) {
        float value = 0;
        if (args.size() != 2 || !ParseScriptFloat(args[1], value)) return Status::Error("usage: slider OBJECT_PATH VALUE");
        return driver_->SetSlider(args[0], value);
    });
    AddHeadlessCommand("dropdown", [this](const Args& args) {
        int index = 0;
        if (args.size() != 2 || !ParseScriptInt(args[1], index)) return Status::Error("usage: dropdown OBJECT_PATH INDEX");
        return driver_->ChooseDropdown(args[0], index);
    });
    AddHeadlessCommand("toggle", [this](const Args& args) {
        if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) return Status::Error("usage: toggle OBJECT_PATH on|off");
        return driver_->SetToggle(args[0], args[1] == "on");
    });
    AddHeadlessCommand("type", [this](const Args& args) {
        if (args.size() != 2) return Status::Error("usage: type OBJECT_PATH TEXT");
        return driver_->TypeText(args[0], args[1]);
    });
    AddHeadlessCommand("focus", [this](const Args& args) {
        if (args.size() != 1 || args[0] != "lost") return Status::Error("usage: focus lost");
        keyboard_.ReleaseAll();
        events_->CancelAll();
        return Status();
    });
    AddHeadlessCommand("screenshot", [this](const Args& args) {
        if (args.size() != 1) return Status::Error("usage: screenshot FILE");
        if (!renderer_) {
            auto renderer = UiRenderer::CreateHeadless(*ui_, options_.width, options_.height, options_.assetsDir);
            if (!renderer) return renderer.AsStatus();
            renderer_ = std::move(*renderer);
        }
        return renderer_->Screenshot(args[0]);
    });
}

Status Engine::LoadScene(std::string_view assetPath) {
    // A scene named on the command line may live anywhere; paths inside data files may not.
    if (std::filesystem::path(assetPath).is_absolute()) return loader_->LoadSceneFile(std::filesystem::path(assetPath));
    return loader_->LoadScene(assetPath);
}

void Engine::Frame(float deltaTime) {
    if (scene_->HasQuit()) return;
    keyboard_.BeginFrame();
    mainThread_.RunPending();
    scene_->RunFrame(deltaTime);
    if (bank_) bank_->Poll();
    clips_->Poll();
    audio_->CollectGarbage();
    recorder_->Poll();
    if (jack_) {
        jack_->ReportStatus();  // and reconnects after a lost server
        if (!jack_->Connected() && !jackLostShown_) {
            jackLostShown_ = true;
            notices_.Post("The JACK server has gone away: Clavis plays on without sound and reconnects as soon as a JACK server is back.");
        } else if (jack_->Connected() && jackLostShown_) {
            jackLostShown_ = false;
            notices_.Post("The JACK server is back: sound is on again.");
            if (midi::MidiManager* manager = midi_->IfCreated())
                manager->ReopenJack({jack_->SharedClient(), jack_->CycleHookSetter(), jack_->ShutdownHookSetter()});
        }
    }
    if (offline_) {
        // Offline rendering runs as fast as the main thread can: it waits for the
        // recorder's writer to make room rather than let the ring drop sound.
        audio::FrameRing& ring = audio_->Tap().Ring();
        const size_t frames = std::min(ring.Capacity(), static_cast<size_t>(std::max(0.0f, deltaTime) * audio_->SampleRate()) + 4096);
        for (int waited = 0; recorder_->RecordingAudio() && ring.Readable() + frames > ring.Capacity() && waited < 10000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto rendered = offline_->Advance(deltaTime);
        if (audioTap_) audioTap_(rendered.data(), rendered.size() / 2);
    }
    if (quit_.Requested()) Quit();
}

void Engine::Quit() {
    if (!scene_->HasQuit()) scene_->Quit();
    // A store that failed earlier gets its last chance.
    if (settings_->HasPending()) settings_->StorePending();
    if (recorder_->IsRecording()) {
        Result<std::string> stopped = recorder_->Stop();
        Log::Info(stopped ? *stopped : stopped.Message());
    }
}

void Engine::AddDumpSection(std::string name, std::function<nlohmann::json()> section) {
    dumpSections_.emplace_back(std::move(name), std::move(section));
}

void Engine::AddHeadlessCommand(std::string name, std::function<Status(const std::vector<std::string>&)> command) {
    headlessCommands_.emplace_back(std::move(name), std::move(command));
}

nlohmann::json Engine::Dump() const {
    nlohmann::json settings = nlohmann::json::object();
    for (const auto& [key, value] : settings_->AllValues()) settings[key] = value;
    nlohmann::json dump = {{"time", scene_->Time().time},
                           {"frame", scene_->Time().frameCount},
                           {"settings", settings},
                           {"objects", DumpObjects(*scene_)}};
    for (const auto& [name, section] : dumpSections_) dump[name] = section();
    return dump;
}

int Engine::Run() {
    if (options_.headless) return RunHeadless();
    if (options_.noWindow)
        return RunRealtime(
            [this](std::optional<MainThreadQueue::Clock::time_point> wake) {
                // Nothing due: wake now and then all the same (a time point far off
                // is not safe to wait for on every standard library).
                mainThread_.WaitUntil(wake.value_or(MainThreadQueue::Clock::now() + std::chrono::hours(1)));
                return true;
            },
            [] {});
    return RunWindow();
}

int Engine::RunRealtime(const WaitForInput& waitForInput, const std::function<void()>& afterFrame) {
    using Clock = FrameScheduler::Clock;
    FrameScheduler scheduler;
    auto lastStart = Clock::now();
    auto waitStart = lastStart;
    std::optional<Clock::time_point> quitAt;
    if (options_.quitAfterSeconds > 0) quitAt = lastStart + std::chrono::milliseconds(int64_t(options_.quitAfterSeconds * 1000));
    bool first = true;
    while (!HasQuit()) {
        std::optional<Clock::time_point> wake = first ? std::optional(lastStart) : scheduler.NextFrameAt(lastStart, scene_->NextDueIn());
        if (quitAt && (!wake || *quitAt < *wake)) wake = quitAt;
        waitStart = Clock::now();
        if (!waitForInput(wake)) quit_.Request();
        auto now = Clock::now();
        if (quitAt && now >= *quitAt) quit_.Request();
        bool outside = true;  // woken by input or posted work, not by a due time
        if (mainThread_.HasPending()) {
            ++wakes_.posted;
        } else if (wake && now >= *wake) {
            ++wakes_.due;
            outside = false;
        } else {
            ++wakes_.input;
        }
        FrameScheduler::Step step = first ? FrameScheduler::Step{} : scheduler.StepAt(lastStart, waitStart, now);
        first = false;
        lastStart = now;
        scene_->PassTime(step.idleSeconds);
        Frame(step.deltaTime);
        // What came from outside may change what a component looks at in its Update
        // after that has run (one sets what another shows): a frame soon settles it,
        // as the next frame of a loop at the display rate would.
        if (outside) scene_->Settle();
        afterFrame();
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
    if (Status display = OpenDisplay(); !display) {
        std::fprintf(stderr, "clavis: %s\n", display.Message().c_str());
        return 1;
    }
    // A click on a window that does not have the focus plays at once (and focuses it).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_Window* window = SDL_CreateWindow("Clavis", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width, options_.height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "clavis: cannot open a window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    SDL_SetWindowMinimumSize(window, options_.minWidth, options_.minHeight);
    if (SDL_Surface* icon = IMG_Load((options_.assetsDir / "icons/hicolor/64x64/apps/clavis.png").string().c_str())) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    auto syncScreen = [&] {
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetRendererOutputSize(renderer_ ? renderer_->Renderer() : nullptr, &pw, &ph);
        float ratio = (w > 0 && pw > 0) ? float(pw) / float(w) : 1.0f;
        ui_->SetScreen({float(w), float(h)}, ratio);
    };
    auto backend = UiRenderer::ParseWindowBackend(options_.renderer).value_or(UiRenderer::WindowBackend::Auto);
    std::optional<OpenGlProbe::Outcome> probed;
    if (openGlProbe_) probed = openGlProbe_->Wait();
    openGlProbe_.reset();
    auto renderer = UiRenderer::CreateForWindow(*ui_, window, options_.assetsDir, backend, probed ? &*probed : nullptr);
    if (!renderer) {
        std::fprintf(stderr, "clavis: cannot draw in the window: %s\n", renderer.Message().c_str());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    renderer_ = std::move(*renderer);
    Log::Info("window: " + renderer_->BackendName() + " renderer: " + renderer_->ChoiceReason());
    syncScreen();

    SdlUiInput uiInput(*events_);
    bool fullscreen = false;
    // Work posted by other threads wakes the window's event wait.
    const Uint32 wakeEvent = SDL_RegisterEvents(1);
    if (wakeEvent != Uint32(-1))
        mainThread_.SetWakeHook([wakeEvent] {
            SDL_Event wake{};
            wake.type = wakeEvent;
            SDL_PushEvent(&wake);
        });
    auto handle = [&](const SDL_Event& event) {
        renderer_->HandleEvent(event);
        if (event.type == SDL_QUIT) quit_.Request();
        if (event.type == SDL_WINDOWEVENT &&
            (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_RESIZED))
            syncScreen();
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keyboard_.ReleaseAll();
        // The moment the key or the pointer moved, on the steady clock (SDL stamps
        // events in its own milliseconds).
        auto when = [&] {
            Uint32 age = SDL_GetTicks() - event.common.timestamp;
            return MainThreadQueue::Clock::now() - std::chrono::milliseconds(age < 1000 ? age : 0);
        };
        // A press of an on-screen key sounds from the moment of the click or touch.
        InputMoment::Scope moment(&inputMoment_, when());
        bool tookIt = uiInput.Handle(event, window);
        if (event.type == SDL_KEYDOWN && !event.key.repeat) {
            if (event.key.keysym.scancode == SDL_SCANCODE_F11) {
                fullscreen = !fullscreen;
                SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            } else if (!tookIt) {
                keyboard_.PressKey(KeyNameFromScancode(event.key.keysym.scancode), when());
            }
        }
        if (event.type == SDL_KEYUP) keyboard_.ReleaseKey(KeyNameFromScancode(event.key.keysym.scancode), when());
    };
    int code = RunRealtime(
        [&](std::optional<MainThreadQueue::Clock::time_point> wake) {
            // Sleeps in SDL's event wait (the X connection, not a polling loop) until
            // an event, a posted wake or the time; then takes every event waiting.
            SDL_Event event;
            int got = 0;
            if (!wake) {
                got = SDL_WaitEvent(&event);
            } else {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - MainThreadQueue::Clock::now()).count();
                got = left <= 0 ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, int(std::min<int64_t>(left, 1 << 30)));
            }
            while (got) {
                handle(event);
                got = SDL_PollEvent(&event);
            }
            return true;
        },
        [&] {
            uiInput.SyncTextInput();
            renderer_->Render();
            if (!options_.screenshotAtStart.empty()) {
                if (scene_->Time().frameCount >= 2) {
                    if (Status shot = renderer_->Screenshot(options_.screenshotAtStart); !shot) Log::Warning(shot.Message());
                    options_.screenshotAtStart.clear();
                } else {
                    scene_->RequestFrame();
                }
            }
        });
    mainThread_.SetWakeHook({});
    const UiRenderer::Stats& drawn = renderer_->GetStats();
    Log::Info("window: " + std::to_string(scene_->Time().frameCount) + " frames in " +
              std::to_string(std::lround(scene_->Time().time)) + " s (" + std::to_string(wakes_.due) + " when due, " +
              std::to_string(wakes_.input) + " for input, " + std::to_string(wakes_.posted) + " for posted work), " +
              std::to_string(drawn.renders) + " drawn (" + std::to_string(drawn.partialRedraws) + " in part)");
    renderer_.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return code;
}

}  // namespace clavis
