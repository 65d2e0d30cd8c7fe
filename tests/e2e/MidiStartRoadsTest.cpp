// The two roads a MIDI note-on can take to its sound in the real program over JACK:
// started in the audio callback that reads clavis:midi_in (the default), or only by
// the main thread one period later (--midi-start main). Two copies of Clavis hear the
// same MIDI stream; what they play must be the same note for note, one period apart.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/jack/ChildProcess.h"
#include "tests/support/jack/LoopbackProbe.h"
#include "tests/support/jack/JackServer.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"

namespace clavis::test {
namespace {

using namespace std::chrono_literals;

constexpr int kPeriod = 128;
constexpr float kHeard = 0.01f;

TEST(MidiStartRoads, TheAudioThreadsRoadPlaysWhatTheMainThreadsRoadPlaysOnePeriodSooner) {
    JackServer server(48000, kPeriod);
    if (!server.Running()) CLAVIS_SKIP_OR_FAIL(server.Problem());
    TempDir dir;
    const std::string roads[2] = {"audio", "main"};
    std::vector<std::unique_ptr<ChildProcess>> clavis;
    for (int i = 0; i < 2; ++i) {
        const std::string name = "roads_" + roads[i];
        // Velocity sensitivity on: the audio thread must give each note the level the
        // main thread does.
        std::ofstream(dir / (name + ".json")) << "{\"MIDI\": 1, \"VelocityCurve\": 2}\n";
        clavis.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{ClavisBinary(), "--no-window", "--audio", "jack", "--midi", "all", "--midi-start",
                                     roads[i], "--settings", (dir / (name + ".json")).string(), "--assets",
                                     CLAVIS_DEFAULT_ASSETS_DIR, "--scene", CLAVIS_TEST_DATA_DIR "/e2e/midi_keys.json"},
            std::vector<std::string>{"JACK_DEFAULT_SERVER=" + server.Name(), "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy"},
            dir / (name + ".log")));
        ASSERT_TRUE(clavis.back()->Started());
        // One at a time, so that the first is "clavis" and the second "clavis-01".
        LoopbackProbe waiter("roads_wait", 0, 0, 1.0);
        ASSERT_TRUE(waiter.WaitForPort(i == 0 ? "clavis:midi_in" : "clavis-01:midi_in", 60s)) << clavis.back()->Log();
    }
    LoopbackProbe probe("roads_probe", 1, 2, 60.0);
    ASSERT_TRUE(probe.Ok()) << probe.Problem();
    ASSERT_TRUE(probe.Connect(probe.MidiOutput(0), "clavis:midi_in"));
    ASSERT_TRUE(probe.Connect(probe.MidiOutput(0), "clavis-01:midi_in"));
    ASSERT_TRUE(probe.Connect("clavis:out_l", probe.AudioInput(0)));
    ASSERT_TRUE(probe.Connect("clavis-01:out_l", probe.AudioInput(1)));
    probe.StartRecording();

    // Warm-up: the piano is rendered after start; wait until both copies sound.
    const int notes[] = {36, 48, 55, 60, 64, 72};
    auto deadline = std::chrono::steady_clock::now() + 120s;
    for (int note : notes) {
        for (bool heard = false; !heard;) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "note " << note << " never sounded";
            uint64_t on = probe.Now() + probe.Frames(0.05);
            probe.Schedule(0, on, {0x90, uint8_t(note), 100});
            probe.Schedule(0, on + probe.Frames(0.1), {0x80, uint8_t(note), 0});
            ASSERT_TRUE(probe.WaitRecordedUntil(on + probe.Frames(0.6), 10s));
            heard = probe.Take(0).Peak(on, on + probe.Frames(0.5)) > kHeard &&
                    probe.Take(1).Peak(on, on + probe.Frames(0.5)) > kHeard;
        }
    }
    std::this_thread::sleep_for(1500ms);

    // The piece: single notes at every place in a period, a chord, a press again
    // during a release fade, a second note-on while held, notes outside the keys,
    // and releases as note-off and as note-on velocity 0.
    struct Step { double at; std::vector<uint8_t> bytes; };
    const std::vector<Step> piece = {
        /* 0 */ {0.00, {0x90, 60, 100}}, {0.40, {0x80, 60, 0}},
        /* 2 */ {1.00, {0x91, 48, 90}},  {1.00, {0x91, 55, 90}}, {1.00, {0x91, 64, 90}},
        /* 5 */ {1.50, {0x91, 48, 0}},   {1.50, {0x91, 55, 0}},  {1.50, {0x91, 64, 0}},
        /* 8 */ {2.30, {0x90, 67, 100}}, {2.60, {0x80, 67, 0}},
        /* 10 */ {2.70, {0x90, 67, 127}},  // again, while its fade runs
        /* 11 */ {3.00, {0x90, 67, 60}},   // and again while held
        /* 12 */ {3.30, {0x80, 67, 0}},
        /* 13 */ {4.20, {0x90, 35, 100}}, {4.20, {0x90, 73, 100}},  // outside 36..72: nothing
        /* 15 */ {4.60, {0x80, 35, 0}},   {4.60, {0x80, 73, 0}},
        /* 17 */ {5.00, {0x99, 72, 100}}, {5.30, {0x99, 72, 0}},
        /* 19 */ {5.80, {0x90, 36, 80}},  {6.20, {0x80, 36, 0}},
    };
    const uint64_t start = probe.Now() + probe.Frames(0.3);
    std::vector<int> sent;
    for (size_t i = 0; i < piece.size(); ++i) {
        // Each moment at another place in the period; the notes of a moment together.
        const uint64_t at = start + probe.Frames(piece[i].at) + (std::lround(piece[i].at * 10) * 37) % kPeriod;
        const auto& b = piece[i].bytes;
        sent.push_back(probe.Schedule(0, at, {b[0], b[1], b[2]}));
    }
    const uint64_t end = start + probe.Frames(7.5);
    ASSERT_TRUE(probe.WaitRecordedUntil(end, 60s));
    const Recording audio = probe.Take(0), main = probe.Take(1);
    for (int s : sent) ASSERT_TRUE(probe.SentAt(s));

    // The same sound one period apart, sample for sample, wherever a note starts or is
    // held. The release fades are steps of the main thread's frames in real time and
    // differ from run to run, so from each release on only their course is compared.
    // The main thread's road is one period later while its main thread keeps up
    // (within a period); on a busy machine it may be later still, never sooner.
    auto differingAt = [&](uint64_t from, uint64_t to, uint64_t lag) {
        uint64_t differing = 0;
        for (uint64_t f = from; f < to; ++f)
            differing += std::fabs(audio.samples[f - audio.firstFrame] - main.samples[f + lag - main.firstFrame]) > 1e-4f;
        return differing;
    };
    // skip: frames at the start left out, where the note that sounded before is cut
    // (a press during a release fade cuts it, over 3 ms, at a level that depends on
    // the fade; the probe hears it a period after the note-on).
    struct Held { size_t on; size_t off; uint64_t skip; };
    const Held held[] = {{0, 1, 0}, {2, 5, 0}, {8, 9, 0}, {10, 11, kPeriod + 200}, {11, 12, 0}, {17, 18, 0}, {19, 20, 0}};
    int onePeriod = 0;
    for (const Held& h : held) {
        SCOPED_TRACE("held from piece step " + std::to_string(h.on));
        const uint64_t from = *probe.SentAt(sent[h.on]) + h.skip, to = *probe.SentAt(sent[h.off]);
        double level = 0;
        for (uint64_t f = from; f < to; ++f) level = std::max(level, double(std::fabs(audio.samples[f - audio.firstFrame])));
        EXPECT_GT(level, 0.05) << "sounding";
        uint64_t lag = kPeriod, fewest = UINT64_MAX;
        for (uint64_t candidate = kPeriod; candidate <= kPeriod + uint64_t(probe.Frames(0.02)); ++candidate) {
            const uint64_t differing = differingAt(from, std::min(to, from + 2048), candidate);
            if (differing < fewest) fewest = differing, lag = candidate;
        }
        onePeriod += lag == uint64_t(kPeriod);
        // The same samples at that distance. A busy machine may make a copy miss a
        // cycle (an xrun) now and then, which spoils a period or two of its output; a
        // second attack, another volume or another start would spoil all the rest.
        const uint64_t differing = differingAt(from, to, lag);
        EXPECT_LE(differing, uint64_t(2 * kPeriod) * (1 + probe.Xruns())) << "of " << to - from << " frames, " << lag - kPeriod
                                                   << " frames more than a period apart; xruns so far: " << probe.Xruns();
    }
    std::printf("the main thread's road was exactly one period later for %d of %zu notes\n", onePeriod, std::size(held));
    // Outside the keys nothing sounds on either road.
    const uint64_t outside = *probe.SentAt(sent[13]);
    EXPECT_LT(audio.Peak(outside, outside + probe.Frames(0.5)), 0.003);
    EXPECT_LT(main.Peak(outside, outside + probe.Frames(0.5)), 0.003);
    // Every release fades to silence on both roads at much the same pace.
    for (size_t off : {size_t(1), size_t(5), size_t(12), size_t(18), size_t(20)}) {
        SCOPED_TRACE("release at piece step " + std::to_string(off));
        const uint64_t at = *probe.SentAt(sent[off]);
        auto quietAudio = audio.FirstQuietWindow(at, at + probe.Frames(0.8), probe.Frames(0.05), 0.001f);
        auto quietMain = main.FirstQuietWindow(at, at + probe.Frames(0.8), probe.Frames(0.05), 0.001f);
        ASSERT_TRUE(quietAudio && quietMain) << "fell silent";
        EXPECT_NEAR(double(*quietAudio) - double(at), double(*quietMain) - double(at), double(probe.Frames(0.06)));
    }
    for (auto& c : clavis) c->Stop(10s);
}

}  // namespace
}  // namespace clavis::test
