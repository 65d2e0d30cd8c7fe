#include <gtest/gtest.h>

#include <functional>

#include "settings/SettingKeys.h"
#include "engine/midi/MidiAccess.h"
#include "engine/midi/backends/virtual/VirtualMidiBackend.h"
#include "midi/MidiPlayScript.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/Environment.h"
#include "tests/support/ListeningPiano.h"

namespace clavis::test {
namespace {

constexpr int kRate = ListeningPiano::kRate;
constexpr float kFrame = ListeningPiano::kFrame;

// The 37 keys sounding Flute 2, whose notes loop for as long as they are held, and
// the MIDI bridge.
struct FlutePiano : ListeningPiano {
    FlutePiano() {
        nlohmann::json objects = Keys("Flute2", "T"), keys = nlohmann::json::array();
        for (int i = 0; i < 37; ++i) keys.push_back("/K" + std::to_string(i));
        objects.push_back({{"name", "MidiPlay"}, {"components", {{{"type", "MidiPlayScript"}, {"clips", keys}, {"mixer", "InstrumentMixer"}}}}});
        LoadAndListen(objects);
        Store(SettingKeys::kMidi, 1);
        Device().Attach("keyboard-1");
        Deliver();
    }
    midi::VirtualMidiBackend& Device() { return engine->Midi().Instance().Virtual(); }
    void Send(std::vector<uint8_t> bytes, const std::string& device = "keyboard-1") {
        ASSERT_TRUE(Device().Feed(device, bytes));
        Deliver();
    }
    void Deliver() {
        for (int i = 0; i < 100 && engine->MainThread().HasPending(); ++i) engine->MainThread().RunPending();
    }
    // The level of the last `seconds` rendered.
    double Level(float seconds = 0.2f) {
        const size_t span = static_cast<size_t>(seconds * kRate);
        return AudioAnalysis::Rms(left, left.size() - span, left.size());
    }
    MidiPlayScript& Bridge() { return *Object("/MidiPlay").GetComponent<MidiPlayScript>(); }
    bool DrawnPressed(int key) { return Face("/K" + std::to_string(key)) == ToColor(kGrey); }
};

using Step = std::function<void(FlutePiano&)>;

void Hold(FlutePiano& f, int note = 60) { f.Send({0x90, uint8_t(note), 100}); }
void PedalDown(FlutePiano& f) {
    f.Store(SettingKeys::kSustainPedal, 1);
    f.Send({0xB0, 64, 127});
}

// Each way a note goes on sounding with nobody holding it: a way in (a note held,
// perhaps under the pedal), a way out, and the level 1 s later, which must be
// silence, with the key no longer drawn pressed.
TEST(StuckNotes, EveryWayOutLeavesSilenceASecondLater) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    struct Case {
        const char* name;
        Step in;
        Step out;
    };
    const Case cases[] = {
        {"the note-off (the control run)", [](FlutePiano& f) { Hold(f); }, [](FlutePiano& f) { f.Send({0x80, 60, 0}); }},
        {"the device is detached", [](FlutePiano& f) { Hold(f); },
         [](FlutePiano& f) {
             f.Device().Detach("keyboard-1");
             f.Deliver();
         }},
        {"MIDI is switched off", [](FlutePiano& f) { Hold(f); }, [](FlutePiano& f) { f.Store(SettingKeys::kMidi, 0); }},
        {"MIDI off while the pedal holds a released note",
         [](FlutePiano& f) {
             PedalDown(f);
             Hold(f);
             f.Send({0x80, 60, 0});
         },
         [](FlutePiano& f) { f.Store(SettingKeys::kMidi, 0); }},
        {"the transpose changes before the note-off",
         [](FlutePiano& f) { Hold(f); },
         [](FlutePiano& f) {
             f.Store(SettingKeys::kMidiTranspose, 1);
             f.Frame(kFrame);
             f.Send({0x80, 60, 0});
         }},
        {"All Notes Off (CC 123)", [](FlutePiano& f) { Hold(f); }, [](FlutePiano& f) { f.Send({0xB0, 123, 0}); }},
        {"All Sound Off (CC 120)", [](FlutePiano& f) { Hold(f); }, [](FlutePiano& f) { f.Send({0xB0, 120, 0}); }},
        {"Reset All Controllers (CC 121) lifts the pedal",
         [](FlutePiano& f) {
             PedalDown(f);
             Hold(f);
             f.Send({0x80, 60, 0});
         },
         [](FlutePiano& f) { f.Send({0xB0, 121, 0}); }},
        {"System Reset (FF)",
         [](FlutePiano& f) {
             PedalDown(f);
             Hold(f);
         },
         [](FlutePiano& f) { f.Send({0xFF}); }},
        {"Panic, a MIDI note under the pedal", [](FlutePiano& f) {
             PedalDown(f);
             Hold(f);
         },
         [](FlutePiano& f) { f.Bridge().Panic(); }},
        {"the Panic key, a computer key held",
         [](FlutePiano& f) {
             f.engine->Keyboard().PressKey("T");
             f.Frame(kFrame);
         },
         [](FlutePiano& f) {
             f.engine->Keyboard().PressKey(MidiPlayScript::kPanicKey);
             f.Frame(kFrame);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlutePiano f;
        c.in(f);
        f.Run(1.0f);
        ASSERT_GT(f.Level(), 0.01) << "the note sounds";
        c.out(f);
        f.Run(1.0f);
        EXPECT_LT(f.Level(), 1e-4);
        EXPECT_FALSE(f.DrawnPressed(24));
    }
}

// The same ways in, with nothing done: the instrument itself holds the note (so
// that silence above says something).
TEST(StuckNotes, ALoopingNoteHeldForTwoSecondsStillSounds) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    FlutePiano f;
    Hold(f);
    f.Run(2.0f);
    EXPECT_GT(f.Level(), 0.01);
    EXPECT_TRUE(f.DrawnPressed(24));
}

// The pedal belongs to its source: after MIDI was switched off with it down, and on
// again, the releases of computer keys are not held.
TEST(StuckNotes, APedalLeftDownWhenMidiWentOffHoldsNothingLater) {
    FlutePiano f;
    PedalDown(f);
    f.Store(SettingKeys::kMidi, 0);
    f.Frame(kFrame);
    f.Store(SettingKeys::kMidi, 1);
    f.engine->Keyboard().PressKey("T");
    f.Run(0.5f);
    f.engine->Keyboard().ReleaseKey("T");
    f.Run(1.0f);
    EXPECT_LT(f.Level(), 1e-4);
    EXPECT_FALSE(f.Key("/K24").ReleaseWaiting());
}

// One source going does not let go of what another still holds, and one channel's
// All Notes Off leaves the other channels' notes.
TEST(StuckNotes, WhatOneSourceOrChannelLetsGoLeavesTheOthers) {
    FlutePiano f;
    f.Device().Attach("one");
    f.Send({0x90, 60, 100}, "one");
    f.Send({0x90, 64, 100}, "two");
    f.Send({0x91, 67, 100}, "two");
    f.Device().Detach("one");
    f.Deliver();
    f.Send({0xB0, 123, 0}, "two");  // the first channel only
    f.Frame(kFrame);
    EXPECT_FALSE(f.DrawnPressed(24));
    EXPECT_FALSE(f.DrawnPressed(28));
    EXPECT_TRUE(f.DrawnPressed(31)) << "the second channel still holds its note";
}

}  // namespace
}  // namespace clavis::test

namespace clavis::test {
namespace {

// The Keyboard panel's Panic button in the piano's own scene.
TEST(StuckNotes, ThePanicButtonSilencesTheKeyboard) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    const fs::path dump = dir / "dump.json";
    auto run = RunScript("frame\ncall /AppManager AppManagerScript.MidiActive\nmidi 903C64\nframe\n"
                         "tap /Canvas/TopBar/Tabs/Keyboard\nframe 0.5\n"
                         "tap /Canvas/Panels/Keyboard/Body/Content/Feel/Panic/PanicButton\nframe\ndump " + dump.string() + "\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("MIDI: panic"), std::string::npos) << run.output;
    const nlohmann::json state = nlohmann::json::parse(ReadFile(dump));
    for (const auto& object : state["objects"]) {
        if (object["path"] == "/Canvas/Keyboard/Viewport/keysPanel/C4") {
            EXPECT_EQ(object["components"]["AudioSource"]["playing"], false) << object.dump();
        }
    }
}

}  // namespace
}  // namespace clavis::test
