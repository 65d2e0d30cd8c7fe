/*
 * Runs the real program on command scripts and checks the files it leaves behind: recorded sound,
 * and in the last test a MIDI file too. Each test asserts the exit code first and only then reads
 * the files. Sample positions are seconds times the file's rate, counted from the start of the
 * recording, and are matched to the waits in the script.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include "tests/support/WavFile.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/MidiFileReader.h"

namespace clavis::test {
namespace {

const std::string kC4 = "/Canvas/Keyboard/Viewport/keysPanel/C4";

// The whole road through the real program: a script presses key 24, holds it,
// releases it and records the master output.
TEST(RecordScenario, APressOfKeyTwentyFourRecordsAPianoC4ThatFades) {
    TempDir dir;
    std::string wav = (dir / "c4.wav").string();
    auto run = RunScript("frame\nrecord start " + wav + "\ncall " + kC4 + " KeyScript.SoundPlay\nwait 1\ncall " + kC4 +
                             " KeyScript.SoundStop\nwait 1\nrecord stop\nquit\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int rate = 0;
    auto left = ReadWavLeft(wav, &rate);
    ASSERT_EQ(rate, 48000);
    // Two waits of 1 s should give 96000 frames; 5 percent allows 4800 either way.
    ASSERT_NEAR(left.size(), 2.0 * rate, 0.05 * rate);
    // The band shuts out the octaves at 131 and 523 Hz, and 2.6 Hz is 1 percent, well under a
    // semitone.
    EXPECT_NEAR(AudioAnalysis::PeakHz(left, rate, 200, 330, size_t(0.1 * rate), size_t(0.9 * rate)), 261.63, 2.6);
    double held = AudioAnalysis::Rms(left, size_t(0.5 * rate), size_t(0.9 * rate));
    double after = AudioAnalysis::Rms(left, size_t(1.5 * rate), size_t(2.0 * rate) - 1);
    EXPECT_GT(held, 0.01);
    EXPECT_LT(after, held / 1000) << "released, the key fades out";
}

TEST(RecordScenario, MidiBytesThroughTheScriptPlayTheKeysWhileMidiIsOn) {
    TempDir dir;
    std::string wav = (dir / "midi.wav").string();
    // 903C64 is a note-on for note 60 at velocity 100 and 803C00 its note-off. The first note is
    // held from 0 to 0.5 s, and the second note-on arrives at about 1 s, after MidiOff.
    auto run = RunScript("frame\ncall /AppManager AppManagerScript.MidiActive\nrecord start " + wav +
                             "\nmidi 903C64\nwait 0.5\nmidi 803C00\nwait 0.5\ncall /AppManager AppManagerScript.MidiOff\nmidi 903C64\nwait 0.5\n"
                             "record stop\ndump " + (dir / "dump.json").string() + "\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int rate = 0;
    auto left = ReadWavLeft(wav, &rate);
    ASSERT_GT(left.size(), size_t(1.4 * rate));
    EXPECT_GT(AudioAnalysis::Rms(left, size_t(0.1 * rate), size_t(0.4 * rate)), 0.01);
    EXPECT_LT(AudioAnalysis::Rms(left, size_t(1.1 * rate), size_t(1.45 * rate)), 1e-4) << "MIDI off: the last note-on is ignored";
}

// The record switch of the top bar: both files land in the music folder, the WAV's
// onsets where the MIDI file has its notes.
TEST(RecordScenario, TheRecordSwitchWritesTheOutputAndTheKeysIntoTheMusicFolder) {
    // The test does not choose the file names here, so the music folder is pointed into the
    // temporary directory; the variable must be set before RunScript for the program to inherit
    // it.
    TempDir dir;
    ::setenv("XDG_MUSIC_DIR", (dir / "Music").c_str(), 1);
    const std::string recordSwitch = "/Canvas/TopBar/Record/Switch";
    auto run = RunScript("frame\ntoggle " + recordSwitch + " on\nframe\nkey down T\nwait 0.5\nkey up T\nwait 0.5\n"
                         "key down Q\nwait 0.25\nkey up Q\nwait 0.5\ntoggle " + recordSwitch + " off\nquit\n",
                         dir);
    ::unsetenv("XDG_MUSIC_DIR");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<fs::path> wavs, midis;
    // Any file that is not a WAV counts as MIDI, so a stray file fails the counts below.
    for (const auto& entry : fs::directory_iterator(dir / "Music" / "Clavis"))
        (entry.path().extension() == ".wav" ? wavs : midis).push_back(entry.path());
    ASSERT_EQ(wavs.size(), 1u);
    ASSERT_EQ(midis.size(), 1u);
    EXPECT_NE(run.output.find("Recording to " + wavs[0].string()), std::string::npos) << run.output;

    auto midi = MidiFileReader::Read(midis[0].string());
    ASSERT_TRUE(midi);
    ASSERT_EQ(midi->events.size(), 4u);
    // T plays 60 and Q plays 53, each as a note-on followed by a note-off.
    const int notes[] = {60, 60, 53, 53};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(midi->events[i].status, i % 2 ? 0x80 : 0x90) << i;
        EXPECT_EQ(midi->events[i].data1, notes[i]) << i;
    }
    EXPECT_NEAR(midi->events[1].seconds - midi->events[0].seconds, 0.5, 0.02);
    EXPECT_NEAR(midi->events[2].seconds - midi->events[0].seconds, 1.0, 0.02);

    int rate = 0;
    auto left = ReadWavLeft(wavs[0].string(), &rate);
    ASSERT_EQ(rate, 48000);
    for (int i : {0, 2}) {
        // The search starts 50 ms early so a sound ahead of its MIDI time is caught as well; max
        // keeps the index from going negative near the start.
        const size_t from = size_t(std::max(0.0, midi->events[i].seconds - 0.05) * rate);
        size_t onset = from;
        while (onset < left.size() && std::fabs(left[onset]) < 0.01f) ++onset;
        EXPECT_NEAR(double(onset) / rate, midi->events[i].seconds, 0.005) << "note " << i << " sounds where the MIDI file has it";
    }
}

}  // namespace
}  // namespace clavis::test
