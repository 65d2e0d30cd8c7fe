// The real clavis binary as a sound module: --no-window on JACK, MIDI switched on
// from the command line, played from outside while it sits idle (no window, no
// frames between notes), with the settings changed underneath it as another copy
// would change them, and the JACK server restarted under it.
#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/jack/ChildProcess.h"
#include "tests/support/jack/LoopbackProbe.h"
#include "tests/support/jack/JackServer.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/ClavisProcess.h"

namespace clavis::test {
namespace {

using namespace std::chrono_literals;

constexpr float kHeard = 0.01f;   // a note's first frames rise above this
constexpr float kQuiet = 0.003f;  // no note sounding

double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

class SoundModule : public testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<JackServer>(48000, 128);
        if (!server_->Running()) CLAVIS_SKIP_OR_FAIL(server_->Problem());
        // Nothing stored: MIDI is off until --midi-on switches it on.
        clavis_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{ClavisBinary(), "--no-window", "--audio", "jack", "--midi", "all", "--midi-on",
                                     "--settings", Settings().string(), "--assets", CLAVIS_DEFAULT_ASSETS_DIR, "--scene",
                                     CLAVIS_TEST_DATA_DIR "/e2e/midi_keys.json"},
            std::vector<std::string>{"JACK_DEFAULT_SERVER=" + server_->Name(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
            dir_ / "clavis.log");
        ASSERT_TRUE(clavis_->Started()) << ClavisBinary();
        ConnectProbe(60s);
    }

    void TearDown() override {
        probe_.reset();
        if (clavis_) clavis_->Stop(10s);
        if (server_) server_->Stop();
    }

    std::filesystem::path Settings() const { return dir_ / "settings.json"; }

    // Stores as another copy does: a new file renamed over the old one.
    void StoreAsAnotherCopy(const std::string& json) {
        const auto temporary = dir_ / "settings.json.other";
        std::ofstream(temporary) << json << "\n";
        std::filesystem::rename(temporary, Settings());
        std::this_thread::sleep_for(300ms);
    }

    void ConnectProbe(std::chrono::seconds timeout) {
        probe_ = std::make_unique<LoopbackProbe>("e2e_probe", 1, 1, 30.0);
        ASSERT_TRUE(probe_->Ok()) << probe_->Problem();
        for (const char* port : {"clavis:midi_in", "clavis:out_l"})
            ASSERT_TRUE(probe_->WaitForPort(port, timeout)) << port << " did not appear\n" << clavis_->Log();
        ASSERT_TRUE(probe_->Connect(probe_->MidiOutput(0), "clavis:midi_in"));
        ASSERT_TRUE(probe_->Connect("clavis:out_l", probe_->AudioInput(0)));
        probe_->StartRecording();
    }

    // Plays a note for 0.4 s; the recording from its note-on to its note-off.
    std::vector<float> Play(int note) {
        uint64_t on = probe_->Now() + probe_->Frames(0.05), off = on + probe_->Frames(0.4);
        probe_->Schedule(0, on, {0x90, uint8_t(note), 100});
        probe_->Schedule(0, off, {0x80, uint8_t(note), 0});
        if (!probe_->WaitRecordedUntil(off + probe_->Frames(0.1), 10s)) return {};
        std::this_thread::sleep_for(900ms);  // let it fade before the next
        return probe_->Take(0).Slice(on, off);
    }
    static float Peak(const std::vector<float>& x) {
        float peak = 0;
        for (float v : x) peak = std::max(peak, std::abs(v));
        return peak;
    }

    // The instrument's notes are rendered after start; wait until each sounds.
    void WarmUp(std::initializer_list<int> notes) {
        auto deadline = std::chrono::steady_clock::now() + 90s;
        for (int note : notes)
            while (Peak(Play(note)) < kHeard) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "note " << note << " never sounded\n" << clavis_->Log();
                ASSERT_TRUE(clavis_->Running()) << clavis_->Log();
            }
    }

    TempDir dir_;
    std::unique_ptr<JackServer> server_;
    std::unique_ptr<ChildProcess> clavis_;
    std::unique_ptr<LoopbackProbe> probe_;
};

// Another copy switching MIDI off, or changing the transpose, while this one is idle:
// the note that follows plays as the new settings say, from its first frame.
TEST_F(SoundModule, FollowsSettingsAnotherCopyStoresWhileIdle) {
    WarmUp({48, 60});
    if (HasFatalFailure()) return;
    EXPECT_EQ(StoredSetting(Settings(), "MIDI"), 1) << "--midi-on stores the switch";

    StoreAsAnotherCopy(R"({"MIDI": 1, "MidiTranspose": 1})");
    std::vector<float> shifted = Play(48);
    ASSERT_FALSE(shifted.empty());
    const double at48 = AudioAnalysis::PowerAt(shifted, 48000, NoteHz(48), 0, shifted.size());
    const double at60 = AudioAnalysis::PowerAt(shifted, 48000, NoteHz(60), 0, shifted.size());
    EXPECT_LT(at48, at60 * 0.01) << "note 48 sounded at its old key too";

    StoreAsAnotherCopy(R"({"MIDI": 0})");
    std::vector<float> off = Play(60);
    ASSERT_FALSE(off.empty());
    EXPECT_LT(Peak(off), kQuiet) << "a note sounded with MIDI switched off";

    StoreAsAnotherCopy(R"({"MIDI": 1})");
    EXPECT_GT(Peak(Play(60)), kHeard) << "and plays again once it is on";
}

// The JACK server restarted under an idle sound module: its ports come back by
// themselves, the note held before is not held after, and notes play again.
TEST_F(SoundModule, ComesBackAfterAJackRestartWithoutInput) {
    WarmUp({60, 64});
    if (HasFatalFailure()) return;
    uint64_t on = probe_->Now() + probe_->Frames(0.05);
    probe_->Schedule(0, on, {0x90, 60, 100});  // held, never released
    ASSERT_TRUE(probe_->WaitRecordedUntil(on + probe_->Frames(0.2), 10s));
    probe_.reset();

    server_->Stop();
    std::this_thread::sleep_for(1500ms);
    server_->Start();
    ASSERT_TRUE(server_->Running()) << server_->Problem();
    ConnectProbe(15s);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(probe_->WaitRecordedUntil(probe_->Now() + probe_->Frames(1.0), 10s));
    Recording after = probe_->Take(0);
    EXPECT_LT(after.Peak(after.firstFrame, after.EndFrame()), kQuiet) << "the note held before the restart sounds on";
    EXPECT_GT(Peak(Play(64)), kHeard) << clavis_->Log();
    EXPECT_NE(clavis_->Log().find("the MIDI input is back"), std::string::npos) << clavis_->Log();
}

}  // namespace
}  // namespace clavis::test
