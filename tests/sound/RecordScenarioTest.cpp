#include <gtest/gtest.h>
#include <sndfile.h>

#include "tests/support/AudioAnalysis.h"
#include "tests/support/ClavisProcess.h"

namespace clavis::test {
namespace {

const std::string kC4 = "/Canvas/Keyboard/Viewport/keysPanel/C4";

std::vector<float> ReadLeft(const std::string& file, int& rate) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (!sound) return {};
    std::vector<float> frames(size_t(info.frames) * info.channels), left(size_t(info.frames));
    sf_readf_float(sound, frames.data(), info.frames);
    sf_close(sound);
    for (sf_count_t i = 0; i < info.frames; ++i) left[size_t(i)] = frames[size_t(i) * info.channels];
    rate = info.samplerate;
    return left;
}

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
    auto left = ReadLeft(wav, rate);
    ASSERT_EQ(rate, 48000);
    ASSERT_NEAR(left.size(), 2.0 * rate, 0.05 * rate);
    EXPECT_NEAR(AudioAnalysis::PeakHz(left, rate, 200, 330, size_t(0.1 * rate), size_t(0.9 * rate)), 261.63, 2.6);
    double held = AudioAnalysis::Rms(left, size_t(0.5 * rate), size_t(0.9 * rate));
    double after = AudioAnalysis::Rms(left, size_t(1.5 * rate), size_t(2.0 * rate) - 1);
    EXPECT_GT(held, 0.01);
    EXPECT_LT(after, held / 1000) << "released, the key fades out";
}

TEST(RecordScenario, MidiBytesThroughTheScriptPlayTheKeysWhileMidiIsOn) {
    TempDir dir;
    std::string wav = (dir / "midi.wav").string();
    auto run = RunScript("frame\ncall /AppManager AppManagerScript.MidiActive\nrecord start " + wav +
                             "\nmidi 903C64\nwait 0.5\nmidi 803C00\nwait 0.5\ncall /AppManager AppManagerScript.MidiOff\nmidi 903C64\nwait 0.5\n"
                             "record stop\ndump " + (dir / "dump.json").string() + "\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int rate = 0;
    auto left = ReadLeft(wav, rate);
    ASSERT_GT(left.size(), size_t(1.4 * rate));
    EXPECT_GT(AudioAnalysis::Rms(left, size_t(0.1 * rate), size_t(0.4 * rate)), 0.01);
    EXPECT_LT(AudioAnalysis::Rms(left, size_t(1.1 * rate), size_t(1.45 * rate)), 1e-4) << "MIDI off: the last note-on is ignored";
}

}  // namespace
}  // namespace clavis::test
