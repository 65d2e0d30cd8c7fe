#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <map>
#include <sstream>

#include "tests/support/Environment.h"
#include "tests/support/WavFile.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/SmfReader.h"

namespace clavis::test {
namespace {

// Key objects of the piano scene by the MIDI note of their sample ("Piano1/60").
std::map<int, nlohmann::json> KeysByNote(const nlohmann::json& dump) {
    std::map<int, nlohmann::json> keys;
    for (const auto& object : dump["objects"]) {
        const auto& components = object["components"];
        if (!components.contains("KeyScript") || !components.contains("AudioSource")) continue;
        std::string clip = components["AudioSource"]["clip"];
        keys[std::stoi(clip.substr(clip.find('/') + 1))] = components;
    }
    return keys;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char byte[3];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X", b);
        text += byte;
    }
    return text;
}

// A two-hand piece on three channels whose every release is a note-on with velocity 0
// under running status, sent as one keyboard sends it, through the real program.
TEST(MidiFileScenario, AMultiChannelFileThatReleasesWithVelocityZeroReleasesEveryNote) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    std::string error;
    std::vector<SmfEvent> events = ReadSmf(CLAVIS_TEST_DATA_DIR "/midi/two_hands.mid", &error);
    ASSERT_FALSE(events.empty()) << error;
    int releasesByNoteOn = 0;
    for (const auto& event : events) releasesByNoteOn += (event.message[0] & 0xF0) == 0x90 && event.message[2] == 0;
    ASSERT_GE(releasesByNoteOn, 10) << "the file releases with note-on velocity 0";

    TempDir dir;
    const std::string wav = (dir / "piece.wav").string();
    std::ostringstream script;
    script << "frame\ncall /AppManager AppManagerScript.MidiActive\nrecord start " << wav << "\n";
    double now = 0;
    uint8_t runningStatus = 0;
    bool dumpedMid = false;
    for (size_t i = 0; i < events.size();) {
        // Events at one moment go out as one read, as a device delivers them.
        size_t j = i;
        while (j < events.size() && events[j].seconds == events[i].seconds) ++j;
        const double at = events[i].seconds;
        if (!dumpedMid && at > 1.1) {
            script << "wait " << (1.1 - now) << "\ndump " << (dir / "mid.json").string() << "\n";
            now = 1.1;
            dumpedMid = true;
        }
        if (at > now) script << "wait " << (at - now) << "\n";
        now = std::max(now, at);
        script << "midi " << Hex(WithRunningStatus({events.begin() + i, events.begin() + j}, runningStatus)) << "\n";
        i = j;
    }
    const double end = now;
    script << "wait 1.5\ndump " << (dir / "end.json").string() << "\nrecord stop\nquit\n";

    auto run = RunScript(script.str(), dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(dumpedMid);

    // At 1.1 s: C4 (released at 0.48 s) has faded or is fading; the left-hand chord
    // (released at 0.98 s) is fading; G4 (0.96 s to 1.44 s) is held.
    auto mid = KeysByNote(nlohmann::json::parse(ReadFile(dir / "mid.json")));
    ASSERT_EQ(mid.size(), 37u);
    for (int note : {60, 48, 52, 55}) {
        SCOPED_TRACE(note);
        EXPECT_LT(mid[note]["AudioSource"]["volume"].get<double>(), 1.0) << "released by its velocity-0 note-on";
    }
    EXPECT_EQ(mid[67]["AudioSource"]["volume"].get<double>(), 1.0);
    EXPECT_TRUE(mid[67]["KeyScript"]["_downKeyActive"].get<bool>());

    // 1.5 s after the last release every key has faded to silence and rests.
    auto last = KeysByNote(nlohmann::json::parse(ReadFile(dir / "end.json")));
    for (int note : {36, 41, 48, 52, 55, 60, 64, 67, 72}) {
        SCOPED_TRACE(note);
        EXPECT_LE(last[note]["AudioSource"]["volume"].get<double>(), 0.0) << "faded out";
        EXPECT_TRUE(last[note]["KeyScript"]["_downKeyActive"].get<bool>());
        EXPECT_EQ(last[note]["Image"]["color"], last[note]["KeyScript"]["defaultColor"]);
    }

    int rate = 0;
    std::vector<float> left = ReadWavLeft(wav, &rate);
    ASSERT_GT(left.size(), size_t((end + 1.2) * rate));
    const double playing = AudioAnalysis::Rms(left, size_t(0.1 * rate), size_t(1.9 * rate));
    const double after = AudioAnalysis::Rms(left, size_t((end + 1.0) * rate), size_t((end + 1.2) * rate));
    EXPECT_GT(playing, 0.01);
    EXPECT_LT(after, playing / 1000) << "nothing rings on after the piece";
}

TEST(MidiScript, ADetachedDeviceRefusesBytesAndTheRunnerSaysSo) {
    TempDir dir;
    auto run = RunScript("frame\nmidi attach pad\nmidi 903C64 pad\nmidi detach pad\nmidi 803C00 pad\nquit\n", dir);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("the MIDI device pad is detached and takes no bytes; attach it again first"), std::string::npos)
        << run.output;
    auto again = RunScript("frame\nmidi attach pad\nmidi detach pad\nmidi attach pad\nmidi 903C64 pad\nquit\n", dir);
    EXPECT_EQ(again.exitCode, 0) << again.output;
}

}  // namespace
}  // namespace clavis::test
