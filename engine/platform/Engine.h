#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Clock.h"
#include "engine/platform/EngineOptions.h"
#include "engine/platform/WebBrowser.h"
#include "engine/runtime/AnalyticsSdk.h"
#include "engine/runtime/Runtime.h"
#include "engine/storage/SettingsStore.h"

namespace clavis::audio {
class OfflineRenderer;
}
namespace clavis {
class OpenGlProbe;

// The desktop platform: builds the runtime with the desktop's services
// (DesktopServices) and the application's configuration, and runs it in one of
// three modes: a window, no window (real time, real sound and MIDI: a sound
// module), or headless (a script on the virtual clock, sound rendered offline).
// The accessors reach the runtime's services.
class Engine {
public:
    Engine(EngineOptions options, RuntimeConfig config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Runtime& GetRuntime() { return *runtime_; }

    // Registers every engine component type; the app adds its own before LoadScene.
    TypeRegistry& Registry() { return runtime_->Registry(); }
    Status LoadScene(std::string_view assetPath) { return runtime_->LoadScene(assetPath); }

    void Frame(float deltaTime) { runtime_->Frame(deltaTime); }
    // Runs the orderly quit now (if it has not run).
    void Quit() { runtime_->Quit(); }
    bool HasQuit() const { return runtime_->HasQuit(); }

    // Runs until quit: the window when there is one, or the headless script.
    int Run();

    Scene& GetScene() { return runtime_->GetScene(); }
    SceneLoader& Loader() { return runtime_->Loader(); }
    SettingsStore& Settings() { return runtime_->Settings(); }
    KeyboardState& Keyboard() { return runtime_->Keyboard(); }
    MainThreadQueue& MainThread() { return runtime_->MainThread(); }
    QuitRequest& QuitRequested() { return runtime_->QuitRequested(); }
    // Problems shown in the window (also a scene service).
    Notices& GetNotices() { return runtime_->GetNotices(); }
    AnalyticsSdk& Analytics() { return runtime_->Analytics(); }
    WebBrowser& Browser() { return runtime_->Browser(); }
    audio::AudioEngine& Audio() { return runtime_->Audio(); }
    audio::InstrumentBank* Bank() { return runtime_->Bank(); }
    audio::Recorder& Recording() { return runtime_->Recording(); }
    // Headless runs: the offline device that renders each frame's audio.
    audio::OfflineRenderer* Offline() { return offline_; }
    midi::MidiAccess& Midi() { return runtime_->Midi(); }
    UiContext& Ui() { return runtime_->Ui(); }
    EventSystem& Events() { return runtime_->Events(); }
    UiDriver& Driver() { return runtime_->Driver(); }
    // Headless runs: sees every stereo frame the offline device renders (tests measure it).
    void SetAudioTap(std::function<void(const float* interleaved, size_t frames)> tap) { audioTap_ = std::move(tap); }
    const EngineOptions& Options() const { return runtime_->Options(); }

    // Extra top-level sections of a scene dump ("mixers", ...).
    void AddDumpSection(std::string name, std::function<nlohmann::json()> section) {
        runtime_->AddDumpSection(std::move(name), std::move(section));
    }
    // Extra headless script commands (see HeadlessRunner).
    void AddHeadlessCommand(std::string name, std::function<Status(const std::vector<std::string>&)> command) {
        runtime_->AddScriptCommand(std::move(name), std::move(command));
    }
    nlohmann::json Dump() const { return runtime_->Dump(); }

private:
    void RenderOffline(float deltaTime);
    int RunHeadless();
    int RunWindow();
    // The real-time loop around Runtime::Step. waitForInput sleeps until the time
    // given (none: until something comes) or until input or posted work arrives,
    // and takes in the input that came; false asks to quit.
    using WaitForInput = std::function<bool(std::optional<std::chrono::steady_clock::time_point>)>;
    int RunRealtime(const WaitForInput& waitForInput, const std::function<void()>& afterFrame);

    audio::OfflineRenderer* offline_ = nullptr;  // the sound device, when headless
    std::function<void(const float*, size_t)> audioTap_;
    // Declared in this order so that the probe (started first, to run beside the
    // sound's and the scene's start-up) goes before the runtime.
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<OpenGlProbe> openGlProbe_;  // window, auto renderer: asked early, answered when the window opens
};

}  // namespace clavis
