#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/MainThreadQueue.h"
#include "engine/core/Notices.h"
#include "engine/core/OpenRequests.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/InputMoment.h"
#include "engine/input/KeyboardState.h"
#include "engine/runtime/EngineOptions.h"
#include "engine/runtime/FrameScheduler.h"
#include "engine/runtime/OwnedServices.h"
#include "engine/runtime/PlatformServices.h"
#include "engine/runtime/QuitRequest.h"
#include "engine/runtime/RuntimeConfig.h"

namespace clavis::audio {
class AudioDevice;
class AudioEngine;
class ClipLibrary;
class InstrumentBank;
class Recorder;
class SampleSource;
}  // namespace clavis::audio
namespace clavis::midi {
class MidiAccess;
}
namespace clavis {
class AnalyticsSdk;
class EventSystem;
class SettingsStore;
class TaskRunner;
class UiContext;
class UiDriver;
class UiRenderer;
class WebBrowser;

// The platform-neutral program: the scene, its services and the frame. A platform
// (the desktop's window, no-window and headless modes; a browser page) builds one
// with its services (PlatformServices) and the application's choices
// (RuntimeConfig), and then either runs frames itself (Frame, on a virtual clock)
// or steps it on the real clock: wait until NextFrameAt() or until input or posted
// work arrives, then Step(now).
//
// What one frame (Frame) does, in order, is written once: docs/architecture.md,
// "One frame". Drawing is the platform's, after the frame.
//
// What the runtime builds is torn down in the reverse order of construction.
class Runtime {
public:
    using Clock = FrameScheduler::Clock;
    using ScriptCommand = std::function<Status(const std::vector<std::string>&)>;

    Runtime(EngineOptions options, RuntimeConfig config, PlatformServices services);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Registers every engine component type; the app adds its own before LoadScene.
    TypeRegistry& Registry() { return registry_; }
    Status LoadScene(std::string_view assetPath);

    void Frame(float deltaTime);
    // Runs the orderly quit now (if it has not run).
    void Quit();
    bool HasQuit() const { return scene_->HasQuit(); }

    // The real-time step. Frames run when they are needed (see FrameScheduler): at
    // the display rate while something moves, at the moment a routine or delayed
    // call is due, at once for input and for work posted by other threads, and none
    // while nothing happens. The platform asks NextFrameAt() when it begins to wait
    // (nullopt: nothing is due, wait for input), and calls Step(now) when it wakes.
    std::optional<Clock::time_point> NextFrameAt();
    void Step(Clock::time_point now);
    // What woke each step (the desktop logs it at the end).
    struct Wakes {
        uint64_t due = 0, input = 0, posted = 0;
    };
    const Wakes& StepWakes() const { return wakes_; }

    // Work the platform adds to every frame, after the sound's (step 4 above).
    void AddFrameStep(std::function<void(float deltaTime)> step) { frameSteps_.push_back(std::move(step)); }

    Scene& GetScene() { return *scene_; }
    SceneLoader& Loader() { return *loader_; }
    SettingsStore& Settings() { return *settings_; }
    KeyboardState& Keyboard() { return keyboard_; }
    InputMoment& Moment() { return inputMoment_; }
    MainThreadQueue& MainThread() { return mainThread_; }
    QuitRequest& QuitRequested() { return quit_; }
    Notices& GetNotices() { return notices_; }
    OpenRequests& Opens() { return opens_; }
    AnalyticsSdk& Analytics() { return *analytics_; }
    TaskRunner& Tasks() { return *tasks_; }
    WebBrowser& Browser() { return *browser_; }
    audio::AudioEngine& Audio() { return *audio_; }
    audio::AudioDevice* Device() { return device_; }  // null: no sound device
    // Where the notes come from (null: nowhere); Bank() when that is a SoundFont bank.
    audio::SampleSource* Samples() { return samples_; }
    audio::InstrumentBank* Bank();
    audio::ClipLibrary& Clips() { return *clips_; }
    audio::Recorder& Recording() { return *recorder_; }
    midi::MidiAccess& Midi() { return *midi_; }
    UiContext& Ui() { return *ui_; }
    EventSystem& Events() { return *events_; }
    UiDriver& Driver() { return *driver_; }
    // The renderer, once the platform made one (window), or a headless one made on
    // first use for screenshots.
    UiRenderer* Renderer() { return renderer_.get(); }
    void SetRenderer(std::unique_ptr<UiRenderer> renderer);
    Result<UiRenderer*> HeadlessRenderer();
    const EngineOptions& Options() const { return options_; }
    EngineOptions& MutableOptions() { return options_; }
    const RuntimeConfig& Config() const { return config_; }

    // Extra top-level sections of a scene dump ("mixers", ...).
    void AddDumpSection(std::string name, std::function<nlohmann::json()> section);
    nlohmann::json Dump() const;
    // Script commands (see HeadlessRunner), in the order added.
    void AddScriptCommand(std::string name, ScriptCommand command);
    const std::vector<std::pair<std::string, ScriptCommand>>& ScriptCommands() const { return scriptCommands_; }

private:
    void StartSettings();
    void StartAudio();
    void StartSamples();
    void StartMidi();
    void StartScene();
    void PollDevice();

    EngineOptions options_;
    RuntimeConfig config_;
    PlatformServices services_;
    TypeRegistry registry_;
    MainThreadQueue mainThread_;
    KeyboardState keyboard_;
    InputMoment inputMoment_;  // the key or pointer event being handled
    QuitRequest quit_;
    Notices notices_;
    OpenRequests opens_;  // --open files, then files dropped on the window
    // Everything below is built into `owned_` and torn down in reverse.
    OwnedServices owned_;
    TaskRunner* tasks_ = nullptr;
    SettingsStore* settings_ = nullptr;
    AnalyticsSdk* analytics_ = nullptr;
    WebBrowser* browser_ = nullptr;
    audio::AudioEngine* audio_ = nullptr;
    audio::AudioDevice* device_ = nullptr;
    bool deviceLostShown_ = false;  // the notice of a lost sound server is up
    audio::SampleSource* samples_ = nullptr;
    audio::ClipLibrary* clips_ = nullptr;
    audio::Recorder* recorder_ = nullptr;
    midi::MidiAccess* midi_ = nullptr;
    Scene* scene_ = nullptr;
    SceneLoader* loader_ = nullptr;
    UiContext* ui_ = nullptr;
    EventSystem* events_ = nullptr;
    UiDriver* driver_ = nullptr;
    std::unique_ptr<UiRenderer> renderer_;  // goes first of all
    std::vector<std::function<void(float)>> frameSteps_;
    std::vector<std::pair<std::string, std::function<nlohmann::json()>>> dumpSections_;
    std::vector<std::pair<std::string, ScriptCommand>> scriptCommands_;
    // The real-time step's state.
    FrameScheduler scheduler_;
    bool stepped_ = false;
    Clock::time_point lastStart_{}, waitStart_{};
    std::optional<Clock::time_point> announcedWake_;
    Wakes wakes_;
};

}  // namespace clavis
