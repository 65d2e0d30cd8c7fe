// The real clavis binary as a JACK instrument: another program plays it through
// clavis:midi_in and records clavis:out_l, as a sequencer or a recorder would.
#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <signal.h>

#include <cmath>
#include <cstdio>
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

constexpr float kHeard = 0.01f;       // a note's first frames rise above this
constexpr float kQuiet = 0.003f;      // peak of the silence before a note
constexpr float kSilent = 0.001f;     // peak of the silence after a release (-60 dB)
constexpr double kReleaseLimit = 1.5; // s from note-off to silence; the fade takes ~0.4 s

double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct SceneCase {
    const char* name;
    std::string path;
    bool ownScene;  // false: the app's scene, which may not be there yet
};

void PrintTo(const SceneCase& scene, std::ostream* out) { *out << scene.path; }

// jackd, clavis and the probe, started in that order and stopped in reverse.
class ClavisOverJack : public testing::TestWithParam<SceneCase> {
protected:
    void SetUp() override {
        const SceneCase& scene = GetParam();
        if (!scene.ownScene) {
            std::string text = ReadFile(scene.path);
            if (text.find("\"MidiPlayScript\"") == std::string::npos)
                CLAVIS_SKIP_OR_FAIL(scene.path << " is missing or has no MIDI bridge yet");
        }
        server_ = std::make_unique<JackServer>(48000, 128);
        if (!server_->Running()) CLAVIS_SKIP_OR_FAIL(server_->Problem());

        std::ofstream(dir_ / "settings.json") << "{\"MIDI\": 1}\n";
        clavis_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{ClavisBinary(), "--no-window", "--audio", "jack", "--midi", "all", "--settings",
                                     (dir_ / "settings.json").string(), "--assets", CLAVIS_DEFAULT_ASSETS_DIR,
                                     "--scene", scene.path},
            std::vector<std::string>{"JACK_DEFAULT_SERVER=" + server_->Name(), "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy"},
            dir_ / "clavis.log");
        ASSERT_TRUE(clavis_->Started()) << ClavisBinary();

        probe_ = std::make_unique<LoopbackProbe>("e2e_probe", 1, 1, 60.0);
        ASSERT_TRUE(probe_->Ok()) << probe_->Problem();
        // Clavis registers its ports once its scene has loaded; on a loaded machine that takes a while.
        for (const char* port : {"clavis:midi_in", "clavis:out_l"})
            ASSERT_TRUE(probe_->WaitForPort(port, 60s)) << port << " did not appear\n" << clavis_->Log();
        ASSERT_TRUE(probe_->Connect(probe_->MidiOutput(0), "clavis:midi_in"));
        ASSERT_TRUE(probe_->Connect("clavis:out_l", probe_->AudioInput(0)));
        probe_->StartRecording();
    }

    void TearDown() override {
        probe_.reset();
        if (clavis_) clavis_->Stop(10s);
        if (server_) server_->Stop();
    }

    // Sends a note and waits for it to have been recorded; true when it was heard.
    bool Heard(int note) {
        uint64_t on = probe_->Now() + probe_->Frames(0.05), off = on + probe_->Frames(0.4);
        probe_->Schedule(0, on, {0x90, uint8_t(note), 100});
        probe_->Schedule(0, off, {0x80, uint8_t(note), 0});
        if (!probe_->WaitRecordedUntil(off, 10s)) return false;
        return probe_->Take(0).Peak(on, off) > kHeard;
    }

    // The instrument's notes are rendered after start; wait until each test note sounds.
    void WarmUp(const std::vector<int>& notes) {
        auto deadline = std::chrono::steady_clock::now() + 90s;
        for (int note : notes) {
            while (!Heard(note)) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                    << "note " << note << " never sounded\n" << clavis_->Log();
                ASSERT_TRUE(clavis_->Running()) << clavis_->Log();
            }
            std::this_thread::sleep_for(800ms);  // let it fade
        }
    }

    TempDir dir_;
    std::unique_ptr<JackServer> server_;
    std::unique_ptr<ChildProcess> clavis_;
    std::unique_ptr<LoopbackProbe> probe_;
};

TEST_P(ClavisOverJack, EachNoteIsHeardAtItsPitchAndReleasedAndQuitIsOrderly) {
    const std::vector<int> notes = {36, 48, 60, 67, 72};
    WarmUp(notes);
    if (HasFatalFailure()) return;

    // Each note: on, held 0.8 s, off, then 1.4 s for the release.
    struct Sent { int note; int on; int off; };
    std::vector<Sent> sent;
    uint64_t start = probe_->Now() + probe_->Frames(0.3);
    for (size_t i = 0; i < notes.size(); ++i) {
        uint64_t on = start + probe_->Frames(2.2 * double(i));
        sent.push_back({notes[i], probe_->Schedule(0, on, {0x90, uint8_t(notes[i]), 100}),
                        probe_->Schedule(0, on + probe_->Frames(0.8), {0x80, uint8_t(notes[i]), 64})});
    }
    uint64_t end = start + probe_->Frames(2.2 * double(notes.size()));
    ASSERT_TRUE(probe_->WaitRecordedUntil(end, 60s)) << "the probe recorded too little";
    Recording out = probe_->Take(0);
    const uint64_t ms = out.Seconds(0.001);

    for (size_t i = 0; i < sent.size(); ++i) {
        const int note = sent[i].note;
        SCOPED_TRACE("note " + std::to_string(note));
        ASSERT_TRUE(probe_->SentAt(sent[i].on) && probe_->SentAt(sent[i].off));
        uint64_t on = *probe_->SentAt(sent[i].on), off = *probe_->SentAt(sent[i].off);
        uint64_t next = i + 1 < sent.size() ? *probe_->SentAt(sent[i + 1].on) : end;

        EXPECT_LT(out.Peak(on - 200 * ms, on), kQuiet) << "silence before the note-on";
        auto onset = out.FirstAbove(on, off, kHeard);
        ASSERT_TRUE(onset) << "not heard between its note-on and note-off";
        EXPECT_GT(out.Rms(*onset, *onset + 300 * ms), 0.02);
        std::printf("note %d: sounded %.1f ms after its note-on\n", note, double(*onset - on) / double(ms));

        // The strongest component within about three semitones is the note's own.
        double hz = NoteHz(note);
        auto piece = out.Slice(*onset + 50 * ms, *onset + 450 * ms);
        double peak = AudioAnalysis::PeakHz(piece, out.sampleRate, hz * 0.84, hz * 1.19, 0, piece.size());
        EXPECT_NEAR(peak / hz, 1.0, 0.015) << "heard " << peak << " Hz for " << hz << " Hz";

        // Held until the note-off, then down to silence within the fade, and silent on.
        EXPECT_GT(out.Rms(off - 100 * ms, off), 0.005) << "still sounding at the note-off";
        // Windows longer than three periods of the lowest note, so that no zero crossing looks like silence.
        auto silent = out.FirstQuietWindow(off, next, 50 * ms, kSilent);
        ASSERT_TRUE(silent) << "never fell silent after the note-off";
        double release = double(*silent - off) / double(out.sampleRate);
        std::printf("note %d: silent %.0f ms after its note-off\n", note, release * 1000.0);
        EXPECT_LT(release, kReleaseLimit);
        EXPECT_GT(release, 0.1) << "cut off instead of fading";
        EXPECT_LT(out.Peak(*silent + 50 * ms, next), kQuiet) << "sounded again after its release";
    }

    // An orderly quit on SIGTERM: exit code 0, and the shell switched MIDI off on the way out.
    probe_.reset();
    clavis_->Signal(SIGTERM);
    auto status = clavis_->Wait(30s);
    ASSERT_TRUE(status) << "clavis did not quit after SIGTERM\n" << clavis_->Log();
    EXPECT_EQ(*status, 0) << clavis_->Log();
    EXPECT_EQ(StoredSetting(dir_ / "settings.json", "MIDI"), 0) << ReadFile(dir_ / "settings.json");
}

INSTANTIATE_TEST_SUITE_P(Scenes, ClavisOverJack,
                         testing::Values(SceneCase{"TestKeys", CLAVIS_TEST_DATA_DIR "/e2e/midi_keys.json", true},
                                         SceneCase{"PianoScene", CLAVIS_DEFAULT_ASSETS_DIR "/scenes/piano.json", false}),
                         [](const testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clavis::test
