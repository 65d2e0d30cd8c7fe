/*
 * Checks the top bar's line about MIDI devices in two ways. The first test calls the function that
 * builds the words from a flag and a list of ids. The second runs the program on a script and
 * reads the line back from the scene dumps.
 */
#include <gtest/gtest.h>

#include "midi/MidiDeviceListScript.h"
#include "tests/support/ClavisProcess.h"

namespace clavis::test {
namespace {

TEST(MidiDeviceList, NamesTheConnectedDevicesOrSaysWhyThereAreNone) {
    struct Case { bool system; std::vector<std::string> ids; const char* shown; };
    // An "alsa:" prefix is dropped and "jack:" becomes "JACK ", while an id without either is
    // shown unchanged.
    const Case cases[] = {
        {false, {}, "no MIDI system"},
        {true, {}, "no MIDI device"},
        {true, {"jack:clavis:midi_in"}, "MIDI in: JACK clavis:midi_in"},
        {true, {"alsa:Keystation 49", "jack:clavis:midi_in"}, "MIDI in: Keystation 49, JACK clavis:midi_in"},
        {false, {"pad"}, "MIDI in: pad"},  // the scripted device, without a system
    };
    for (const Case& c : cases) EXPECT_EQ(MidiDeviceListScript::Describe(c.system, c.ids), c.shown);
}

std::string TopBarText(const fs::path& dump) {
    const nlohmann::json scene = nlohmann::json::parse(ReadFile(dump));
    for (const auto& object : scene["objects"])
        if (object["path"] == "/Canvas/TopBar/Midi/Devices") return object["components"]["Text"]["text"].get<std::string>();
    return "(no such object)";
}

TEST(MidiDeviceList, TheTopBarFollowsDevicesComingAndGoing) {
    TempDir dir;
    // A frame runs between each attach or detach and its dump, so the dump shows the scene after
    // the change.
    auto run = RunScript("frame\nframe\ndump " + (dir / "a.json").string() + "\nmidi attach pad\nframe\ndump " +
                             (dir / "b.json").string() + "\nmidi detach pad\nframe\ndump " + (dir / "c.json").string() + "\nquit\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(TopBarText(dir / "a.json"), "no MIDI system") << "headless runs open neither ALSA nor JACK";
    EXPECT_EQ(TopBarText(dir / "b.json"), "MIDI in: pad");
    EXPECT_EQ(TopBarText(dir / "c.json"), "no MIDI system");
}

}  // namespace
}  // namespace clavis::test
