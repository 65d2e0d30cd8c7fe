/*
 * Runs the real program on a text script and checks afterwards what it showed and sounded. Small
 * helpers turn key names into script lines; the script presses keys by direct calls and by raw
 * MIDI messages, and writes the scene to JSON dumps on the way. When the process has ended, the
 * dumps are parsed and searched by object path for the chord text and the playing flags. The steps
 * of one script share one running program, so a dump shows the effect of all the steps before it.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"

namespace clavis::test {
namespace {

// The trailing slash matters: key names are appended directly. Sharps are spelled with an s, as in
// Gs2.
const std::string kKeys = "/Canvas/Keyboard/Viewport/keysPanel/";
const std::string kFollowSwitch = "/Canvas/Panels/Loops/Body/Content/Follow/FollowSwitch/Switch";
const std::string kPanelChord = "/Canvas/Panels/Loops/Body/Content/Follow/Chord";
const std::string kStripChord = "/Canvas/LoopStrip/Chord";

// Scans the objects in order and returns the component of the first one with this path. An unknown
// path or an absent component gives a null value.
nlohmann::json ComponentAt(const nlohmann::json& dump, const std::string& path, const std::string& type) {
    for (const auto& object : dump["objects"])
        if (object["path"] == path) return object["components"].value(type, nlohmann::json());
    return {};
}

// A null component compares unequal to true, so a key that is not found reads as not sounding.
bool Sounds(const nlohmann::json& dump, const std::string& key) { return ComponentAt(dump, kKeys + key, "AudioSource")["playing"] == true; }
// The question mark stands for a component without a text field, so it cannot be mistaken for the
// empty text of no chord.
std::string Chord(const nlohmann::json& dump) { return ComponentAt(dump, kPanelChord, "Text").value("text", "?"); }

std::string Press(const std::string& key) { return "call " + kKeys + key + " KeyScript.SoundPlay\n"; }
std::string Release(const std::string& key) { return "call " + kKeys + key + " KeyScript.SoundStop\n"; }

// The switch on the Loops panel turns the lowest octave into chord keys: from the
// screen and from a MIDI keyboard (below C3) they are read as a chord and do not
// sound; the chord stays when they are let go; off, they are piano keys again.
TEST(FollowChordsScenario, TheLowestKeysReadAsChordsFromTheScreenAndFromMidiAndDoNotSound) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");  // whether a key sounds
    TempDir dir;
    auto dump = [&](const char* name) { return "dump " + (dir / name).string() + "\n"; };
    // The MIDI switch goes on before the MIDI lines. E2, G2 and C2 are pressed with the root last,
    // so the order of pressing must not decide the chord. In 902C64, 90 is a note-on, hex 2C is
    // note 44 (G#2) and hex 64 is velocity 100; 2D is 45 (A2) and 3C is 60 (C4). The 80 messages
    // release the two low notes before the cluster C2, C#2, D2 is pressed, so that it is read by
    // itself.
    const std::string script = "frame\n" + dump("off.json") + "toggle /Canvas/TopBar/Midi/Switch on\ntoggle " + kFollowSwitch + " on\nframe\n" +
                               Press("E2") + Press("G2") + Press("C2") + Press("C3") + "frame\n" + dump("c.json") +
                               Release("E2") + Release("G2") + Release("C2") + Release("C3") + "frame\n" + dump("released.json") +
                               // Single finger from MIDI: A2 with the G#2 below it; C4 is a piano key.
                               "midi 902C64\nmidi 902D64\nmidi 903C64\nframe\n" + dump("am.json") +
                               "midi 802C00\nmidi 802D00\n" + Press("C2") + Press("Cs2") + Press("D2") + "frame\n" + dump("cluster.json") +
                               "toggle " + kFollowSwitch + " off\nframe\n" + Press("Ds2") + "frame\n" + dump("after.json") + "quit\n";
    auto run = RunScript(script, dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    auto off = nlohmann::json::parse(ReadFile(dir / "off.json"));
    EXPECT_EQ(ComponentAt(off, kFollowSwitch, "Toggle")["isOn"], false) << "off by default";
    EXPECT_EQ(Chord(off), "");

    auto c = nlohmann::json::parse(ReadFile(dir / "c.json"));
    EXPECT_EQ(Chord(c), "C") << "E G C is C major";
    EXPECT_EQ(ComponentAt(c, kStripChord, "Text")["text"], "C") << "beside the running loop too";
    EXPECT_TRUE(Sounds(c, "C3")) << "C3 is above the chord keys: a piano key";
    EXPECT_FALSE(Sounds(c, "E2"));
    EXPECT_FALSE(Sounds(c, "G2"));

    auto released = nlohmann::json::parse(ReadFile(dir / "released.json"));
    EXPECT_EQ(Chord(released), "C") << "letting go keeps the chord";

    auto am = nlohmann::json::parse(ReadFile(dir / "am.json"));
    EXPECT_EQ(Chord(am), "Am");
    EXPECT_FALSE(Sounds(am, "A2"));
    EXPECT_FALSE(Sounds(am, "Gs2"));
    EXPECT_TRUE(Sounds(am, "C4")) << "MIDI above the split plays the keys";

    auto cluster = nlohmann::json::parse(ReadFile(dir / "cluster.json"));
    // Am was read two steps earlier and its notes have been released, so this also shows that an
    // unreadable set of keys does not clear the text.
    EXPECT_EQ(Chord(cluster), "Am") << "a cluster changes nothing";
    EXPECT_FALSE(Sounds(cluster, "Cs2"));

    auto after = nlohmann::json::parse(ReadFile(dir / "after.json"));
    // Letting go keeps the chord, but turning the switch off empties it.
    EXPECT_EQ(Chord(after), "");
    EXPECT_TRUE(Sounds(after, "Ds2")) << "off again, the lowest octave plays";
}

}  // namespace
}  // namespace clavis::test

namespace clavis::test {
namespace {

// A MIDI keyboard's chord keys end at the split point the slider sets (stored as
// "ChordSplit"); the screen's stay C2-B2.
TEST(FollowChordsScenario, TheSplitPointSetsWhichMidiNotesAreChordKeys) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    const std::string split = "/Canvas/Panels/Loops/Body/Content/Follow/Split";
    // With the split at 60, hex 32, 36 and 39 are notes 50, 54 and 57, below it, and hex 40 is 64,
    // above it. All three chord notes lie above B2, so they are silent only if the slider really
    // moved the split.
    auto run = RunScript("frame\ntoggle /Canvas/TopBar/Midi/Switch on\ntoggle " + kFollowSwitch + " on\nslider " + split +
                             " 60\nframe\nmidi 903264\nmidi 903664\nmidi 903964\nmidi 904064\nframe\ndump " + (dir / "d.json").string() +
                             "\nquit\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto d = nlohmann::json::parse(ReadFile(dir / "d.json"));
    EXPECT_EQ(Chord(d), "D") << "D3 F#3 A3, below C4";
    EXPECT_FALSE(Sounds(d, "D3"));
    EXPECT_TRUE(Sounds(d, "E4"));
    EXPECT_EQ(ComponentAt(d, "/Canvas/Panels/Loops/Body/Content/Follow/SplitLabel", "Text")["text"], "MIDI: below C4");
    // Read after the program has quit, from the settings file in the test's own directory.
    EXPECT_EQ(StoredSetting(dir / "settings.json", "ChordSplit"), 60);
}

}  // namespace
}  // namespace clavis::test
