#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Notices.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/InputMoment.h"
#include "engine/input/KeyboardState.h"
#include "engine/platform/AnalyticsSdk.h"
#include "engine/platform/EngineOptions.h"
#include "engine/platform/JackServerNotice.h"
#include "engine/platform/QuitRequest.h"
#include "engine/platform/WebBrowser.h"
#include "engine/storage/SettingsStore.h"

namespace clavis::audio {
class AudioDevice;
class AudioEngine;
class ClipLibrary;
class InstrumentBank;
class OfflineRenderer;
class JackAudioDevice;
class Recorder;
}  // namespace clavis::audio
namespace clavis::midi {
class MidiAccess;
}
namespace clavis {
class EventSystem;
class UiContext;
class UiDriver;
class OpenGlProbe;
class UiRenderer;
}

namespace clavis {

// Owns every engine service and the scene, and runs frames. The app registers its
// component types, loads its scene and then runs a window loop or a headless script.
//
// One frame (Frame):
//   1. computer keys and pointers seen since the last frame become this frame's state
//   2. work posted from other threads runs (MIDI events, finished loads)
//   3. the scene's frame: Start, Update, routines, delayed calls, destruction
//   4. audio: finished sample renders installed, retired buffers freed; offline
//      audio rendered for the frame's duration
//   5. the orderly quit, if one was requested
// Drawing follows the frame in the window loop and on demand (screenshots) headless.
class Engine {
public:
    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Registers every engine component type; the app adds its own before LoadScene.
    TypeRegistry& Registry() { return registry_; }
    Status LoadScene(std::string_view assetPath);

    void Frame(float deltaTime);
    // Runs the orderly quit now (if it has not run).
    void Quit();
    bool HasQuit() const { return scene_->HasQuit(); }

    // Runs until quit: the window when there is one, or the headless script.
    int Run();

    Scene& GetScene() { return *scene_; }
    SceneLoader& Loader() { return *loader_; }
    SettingsStore& Settings() { return *settings_; }
    KeyboardState& Keyboard() { return keyboard_; }
    MainThreadQueue& MainThread() { return mainThread_; }
    QuitRequest& QuitRequested() { return quit_; }
    // Problems shown in the window (also a scene service).
    Notices& GetNotices() { return notices_; }
    AnalyticsSdk& Analytics() { return *analytics_; }
    WebBrowser& Browser() { return *browser_; }
    audio::AudioEngine& Audio() { return *audio_; }
    audio::InstrumentBank* Bank() { return bank_.get(); }
    audio::Recorder& Recording() { return *recorder_; }
    // Headless runs: the offline device that renders each frame's audio.
    audio::OfflineRenderer* Offline() { return offline_; }
    midi::MidiAccess& Midi() { return *midi_; }
    UiContext& Ui() { return *ui_; }
    EventSystem& Events() { return *events_; }
    UiDriver& Driver() { return *driver_; }
    // Headless runs: sees every stereo frame the offline device renders (tests measure it).
    void SetAudioTap(std::function<void(const float* interleaved, size_t frames)> tap) { audioTap_ = std::move(tap); }
    const EngineOptions& Options() const { return options_; }

    // Extra top-level sections of a scene dump ("mixers", ...).
    void AddDumpSection(std::string name, std::function<nlohmann::json()> section);
    // Extra headless script commands (see HeadlessRunner).
    void AddHeadlessCommand(std::string name, std::function<Status(const std::vector<std::string>&)> command);
    nlohmann::json Dump() const;

private:
    // The JACK process thread: a note-on read from clavis:midi_in starts its voice at once.
    static void OnJackMidiEvent(void* self, const uint8_t* bytes, size_t size, uint32_t frame, uint32_t offset);

    void StartAudio();
    void AddAudioCommands();
    void AddMidiCommands();
    void AddUiCommands();
    int RunHeadless();
    int RunWindow();
    // The real-time loop: frames on the real clock when they are needed (see
    // FrameScheduler): at the display rate while something moves, at the moment a
    // routine or delayed call is due, at once for input and for work posted by other
    // threads (MIDI notes), and none while nothing happens.
    // waitForInput sleeps until the time given (none: until something comes) or
    // until input or posted work arrives, and takes in the input that came; false
    // asks to quit.
    using WaitForInput = std::function<bool(std::optional<std::chrono::steady_clock::time_point>)>;
    int RunRealtime(const WaitForInput& waitForInput, const std::function<void()>& afterFrame);

    EngineOptions options_;
    TypeRegistry registry_;
    MainThreadQueue mainThread_;
    KeyboardState keyboard_;
    InputMoment inputMoment_;  // the key or pointer event being handled
    QuitRequest quit_;
    Notices notices_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<AnalyticsSdk> analytics_;
    std::unique_ptr<WebBrowser> browser_;
    std::unique_ptr<audio::AudioEngine> audio_;
    std::unique_ptr<audio::AudioDevice> device_;
    audio::OfflineRenderer* offline_ = nullptr;  // device_, when headless
    audio::JackAudioDevice* jack_ = nullptr;     // device_, under JACK
    JackServerNotice jackNotice_{notices_};
    std::unique_ptr<audio::InstrumentBank> bank_;
    std::unique_ptr<audio::Recorder> recorder_;
    std::unique_ptr<audio::ClipLibrary> clips_;
    std::unique_ptr<midi::MidiAccess> midi_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<UiContext> ui_;
    std::unique_ptr<EventSystem> events_;
    std::unique_ptr<UiDriver> driver_;
    // What woke the real-time loop for each frame it ran (the log says it at the end).
    struct Wakes {
        uint64_t due = 0, input = 0, posted = 0;
    } wakes_;
    std::unique_ptr<OpenGlProbe> openGlProbe_;  // window, auto renderer: asked early, answered when the window opens
    std::unique_ptr<UiRenderer> renderer_;
    std::unique_ptr<SceneLoader> loader_;
    std::vector<std::pair<std::string, std::function<nlohmann::json()>>> dumpSections_;
    std::function<void(const float*, size_t)> audioTap_;
    std::vector<std::pair<std::string, std::function<Status(const std::vector<std::string>&)>>> headlessCommands_;
};

}  // namespace clavis
