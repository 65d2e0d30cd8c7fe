// What the window says about a sound server that goes away and comes back: the
// notice of the loss gives way to the one of the return, never both at once.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioEngine.h"
#include "engine/runtime/Runtime.h"
#include "engine/storage/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace clavis {
namespace {

// A device whose server the test takes away and brings back.
class FlakyDevice final : public audio::AudioDevice {
public:
    explicit FlakyDevice(bool* connected) : connected_(connected) {}
    Status Open(audio::AudioEngine&, const audio::AudioDeviceOptions&) override { return {}; }
    void Close() override {}
    int SampleRate() const override { return 48000; }
    int BlockFrames() const override { return 256; }
    std::string_view Name() const override { return "flaky"; }
    bool Connected() const override { return *connected_; }

private:
    bool* connected_;
};

TEST(DeviceNotice, TheServerComingBackReplacesTheNoticeThatItWentAway) {
    test::TempDir dir;
    bool connected = true;
    PlatformServices services;
    services.settings = [&] { return std::make_unique<SettingsStore>(dir.path / "settings.json"); };
    services.audioDevice = [&](audio::AudioEngine&) { return std::make_unique<FlakyDevice>(&connected); };
    RuntimeConfig config;
    config.texts.soundLost = "The sound server has gone away.";
    config.texts.soundBack = "The sound server is back.";
    EngineOptions options;
    options.assetsDir = dir.path;
    options.settingsFile = dir.path / "settings.json";
    Runtime runtime(options, config, services);
    runtime.GetNotices().Post("No SoundFont found");
    auto texts = [&] {
        std::vector<std::string> shown;
        for (const auto& notice : runtime.GetNotices().Shown()) shown.push_back(notice.text);
        return shown;
    };
    using Texts = std::vector<std::string>;

    runtime.Frame(0.016f);
    EXPECT_EQ(texts(), Texts({"No SoundFont found"})) << "connected: nothing to say";
    connected = false;
    runtime.Frame(0.016f);
    runtime.Frame(0.016f);
    EXPECT_EQ(texts(), Texts({"No SoundFont found", "The sound server has gone away."})) << "said once";
    connected = true;
    runtime.Frame(0.016f);
    EXPECT_EQ(texts(), Texts({"No SoundFont found", "The sound server is back."})) << "in the place of the loss";

    // Lost again after the return was dismissed: said again, and answered again.
    runtime.GetNotices().Dismiss(runtime.GetNotices().Shown()[1].id);
    connected = false;
    runtime.Frame(0.016f);
    connected = true;
    runtime.Frame(0.016f);
    EXPECT_EQ(texts(), Texts({"No SoundFont found", "The sound server is back."}));
}

}  // namespace
}  // namespace clavis
