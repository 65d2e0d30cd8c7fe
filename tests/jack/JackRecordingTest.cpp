// A performance recorded through the real device path: the engine playing through a
// JACK server (dummy driver), the recording tap after the limiter, the writer thread.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/jack/JackAudioDevice.h"
#include "engine/audio/recording/Recorder.h"
#include "tests/support/jack/JackServer.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/MidiFileReader.h"

namespace clavis::audio {
namespace {

// 100 ms of a 480 Hz cosine at 0.5: loud from its very first frame.
std::shared_ptr<Clip> Burst() {
    auto data = std::make_shared<ClipData>();
    data->channels = 1;
    // 4800 samples at 48000 Hz are 100 ms, or 48 cycles of 100 samples each. The cosine starts at
    // its peak, 16384 in sample 0, so the 0.1 threshold used below can meet it at once; a sine
    // would start from zero.
    for (int i = 0; i < 4800; ++i) data->samples.push_back(static_cast<int16_t>(std::lround(0.5 * 32767 * std::cos(2 * M_PI * 480 * i / 48000.0))));
    auto clip = std::make_shared<Clip>("burst");
    clip->SetData(data);
    return clip;
}

// The steady-clock press times are the reference: the MIDI file is checked against them, then the
// WAV against the MIDI file, which ties each heard burst to its press.
TEST(JackRecording, WavOnsetsFollowThePressesWithinOnePeriodAndTheMidiFileKeepsTheirTimes) {
    test::JackServer server(48000, 128);
    if (!server.Running()) CLAVIS_SKIP_OR_FAIL(server.Problem());
    test::TempDir dir;
    AudioEngine engine;
    JackAudioDevice device;
    ASSERT_TRUE(device.Open(engine, {}));
    // The length of one device block in seconds, the most a note may wait to be heard. Blocks of
    // 128 frames would give 2.67 ms.
    const double period = device.BlockFrames() / 48000.0;
    Recorder recorder(engine);
    const std::string wav = (dir / "take.wav").string(), midi = (dir / "take.mid").string();
    ASSERT_TRUE(recorder.StartAudio(wav));
    ASSERT_TRUE(recorder.StartMidi(midi));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const int notes[] = {60, 64, 67, 72, 48};
    std::vector<std::chrono::steady_clock::time_point> presses;
    std::vector<SourceId> sources;
    for (int note : notes) {
        SourceId id = engine.CreateSource();
        engine.SetClip(id, Burst());
        sources.push_back(id);
        // Presses fall anywhere in a cycle: 137 ms apart is no multiple of the period.
        presses.push_back(std::chrono::steady_clock::now());
        engine.Play(id);
        recorder.NoteOn(note, 100);
        // Held for 100 ms, then 37 ms of rest. The 137 ms are 6576 frames, or 51.375 blocks of
        // 128, so the presses drift through the cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        recorder.NoteOff(note);
        std::this_thread::sleep_for(std::chrono::milliseconds(37));
        engine.CollectGarbage();
        recorder.Poll();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Result<std::string> stopped = recorder.Stop();
    ASSERT_TRUE(stopped) << stopped.Message();
    device.Close();

    auto file = test::MidiFileReader::Read(midi);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->format, 0);
    // Five notes give ten events. Each note is released before the next press, so event 2 * i is
    // its note-on and event 2 * i + 1 its note-off.
    ASSERT_EQ(file->events.size(), 2 * std::size(notes));
    std::vector<double> noteOns;
    for (const auto& e : file->events) {
        if ((e.status & 0xF0) == 0x90) noteOns.push_back(e.seconds);
    }
    ASSERT_EQ(noteOns.size(), std::size(notes));
    for (size_t i = 0; i < std::size(notes); ++i) {
        EXPECT_EQ(file->events[2 * i].data1, notes[i]);
        EXPECT_EQ(file->events[2 * i + 1].status, 0x80);
        // Both sides are taken relative to the first note, since the steady clock and the file
        // count from different zeros.
        const double pressed = std::chrono::duration<double>(presses[i] - presses[0]).count();
        EXPECT_NEAR(noteOns[i] - noteOns[0], pressed, 0.001) << "note " << i;
    }

    SF_INFO info{};
    SNDFILE* in = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(in, frames.data(), info.frames);
    sf_close(in);
    EXPECT_EQ(info.samplerate, 48000);
    // Counts frames and carries on from note to note. The scan reads index 2 * at, the left sample
    // of interleaved stereo.
    size_t at = 0;
    std::string delays;
    for (size_t i = 0; i < std::size(notes); ++i) {
        while (at < static_cast<size_t>(info.frames) && std::fabs(frames[2 * at]) < 0.1f) ++at;
        ASSERT_LT(at, static_cast<size_t>(info.frames)) << "note " << i << " is in the recording";
        const double onset = at / 48000.0;
        EXPECT_GE(onset - noteOns[i], -0.0005) << "note " << i;
        EXPECT_LE(onset - noteOns[i], period + 0.0005) << "note " << i << ": heard " << (onset - noteOns[i]) * 1000 << " ms after the press";
        delays += std::to_string((onset - noteOns[i]) * 1000).substr(0, 5) + " ";
        // 5280 frames are 110 ms: the burst and 10 ms more, still short of the next press. Without
        // the skip, the scan would take this burst's remaining frames for the next note.
        at += 48000 / 10 + 480;  // past this burst
    }
    RecordProperty("onsetAfterPressMs", delays);
}

}  // namespace
}  // namespace clavis::audio
