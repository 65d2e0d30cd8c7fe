/*
 * Plays a 37-key scene through a virtual MIDI device and checks what comes out: key volume,
 * pressed state and face colour, mixer pitch, and the log on stderr. Messages are fed as raw bytes
 * and take effect when the main-thread queue is drained, whereas computer keys and the space bar
 * are followed by a frame before their effect is checked. Settings are stored before the input
 * they should govern. The tests that run a table of settings build a new fixture for each row, so
 * no held key, pedal or setting carries over.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "settings/SettingKeys.h"
#include "engine/audio/Mixer.h"
#include "engine/midi/MidiAccess.h"
#include "engine/midi/backends/virtual/VirtualMidiBackend.h"
#include "midi/MidiPlayScript.h"
#include "keyboard/VelocityTone.h"
#include "tests/support/PianoFixture.h"

namespace clavis::test {
namespace {

struct BridgeFixture : PianoFixture {
    // The argument is the stored MIDI setting: 1 by default, any other number as given, and
    // std::nullopt to leave the setting absent, which is a different case from a stored 0.
    explicit BridgeFixture(std::optional<int> midiSetting = 1) {
        nlohmann::json objects = nlohmann::json::array(), keys = nlohmann::json::array();
        // The index in the clips array ties a note to its key: key i answers note 36 + i, so note
        // 60 reaches K24, the only key that also has a computer key.
        for (int i = 0; i < 37; ++i) {
            objects.push_back(KeyObject("K" + std::to_string(i), i == 24 ? "T" : ""));  // C4 has a computer key
            keys.push_back("/K" + std::to_string(i));
        }
        objects.push_back({{"name", "MidiPlay"}, {"components", {{{"type", "MidiPlayScript"}, {"clips", keys}, {"mixer", "InstrumentMixer"}}}}});
        Load(objects);
        Frame();  // the bridge registers and initializes MIDI
        if (midiSetting) Store(SettingKeys::kMidi, *midiSetting);
    }
    midi::VirtualMidiBackend& Device() { return engine->Midi().Instance().Virtual(); }
    void Send(std::vector<uint8_t> bytes, const std::string& device = "keyboard-1") {
        // A failed ASSERT here returns from Send only. The calling test is marked as failed but
        // carries on with its next line.
        ASSERT_TRUE(Device().Feed(device, bytes));
        // Each round may queue further work, so the queue is drained until empty. The bound of 100
        // rounds keeps a task that requeues itself from hanging the test.
        for (int i = 0; i < 100 && engine->MainThread().HasPending(); ++i) engine->MainThread().RunPending();
    }
    // The channel goes in the low four bits of the status byte, so channel 9 sends 0x99. It must
    // stay within 0 to 15 or it would alter the message type.
    void NoteOn(int note, int velocity = 100, int channel = 0) { Send({uint8_t(0x90 | channel), uint8_t(note), uint8_t(velocity)}); }
    void NoteOff(int note) { Send({0x80, uint8_t(note), 0}); }
    void Pedal(bool down) { Send({0xB0, 64, uint8_t(down ? 127 : 0)}); }
    float Volume(int index) { return Source("/K" + std::to_string(index)).Volume(); }
    // The 14-bit amount is sent as two 7-bit bytes, low one first: 8193 becomes 1 and 64. Amounts
    // outside 0 to 16383 lose their upper bits here, so they can only be tested by calling
    // PitchFor directly.
    void Wheel(int amount) { Send({0xE0, uint8_t(amount & 0x7F), uint8_t((amount >> 7) & 0x7F)}); }
    float Pitch() { return *engine->Audio().FindMixer("InstrumentMixer")->GetFloat("PitchShifter"); }
    // Requires exactly full volume, so a key pressed at a level reduced by a velocity curve does
    // not count as held.
    bool Held(int index) { return Source("/K" + std::to_string(index)).Volume() == 1.0f && Key("/K" + std::to_string(index)).DownKeyActive() && Face("/K" + std::to_string(index)) == ToColor(kGrey); }
    // Silences all the sources first, so that a volume above zero afterwards shows that a key was
    // really played.
    void Quiet() {
        for (int i = 0; i < 37; ++i) Source("/K" + std::to_string(i)).SetVolume(0.0f);
    }
};

TEST(MidiBridge, NotesThirtySixToSeventyTwoPlayTheirKeysAndOthersNothing) {
    BridgeFixture f;
    f.Quiet();
    // Notes 35 and 73 lie one step outside each end of the range; 36 and 72 below are its first
    // and last notes, keys 0 and 36.
    f.NoteOn(35);
    f.NoteOn(73);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(f.Source("/K" + std::to_string(i)).Volume(), 0.0f) << i;
    f.NoteOn(36);
    EXPECT_TRUE(f.Held(0));
    f.NoteOn(60, 100, 9);  // any channel
    EXPECT_TRUE(f.Held(24));
    f.NoteOn(72);
    EXPECT_TRUE(f.Held(36));
    f.NoteOff(60);
    EXPECT_FALSE(f.Key("/K24").DownKeyActive());
    EXPECT_LT(f.Source("/K24").Volume(), 1.0f);
    EXPECT_EQ(f.Face("/K24"), ToColor(kDefault));
}

TEST(MidiBridge, VelocityZeroPressesAndTwoNoteOnsRestart) {
    BridgeFixture f;
    f.Quiet();
    // A device's note-on of velocity 0 arrives as a note-off (the MIDI package's
    // rule); one handed to the bridge as a note-on still presses.
    auto& bridge = *f.Object("/MidiPlay").GetComponent<MidiPlayScript>();
    // Calls the bridge directly, bypassing the device and its queue, so the press is complete on
    // return. Note 50 is key 50 - 36 = 14.
    bridge.OnNoteOn("keyboard-1", 0, 0, 50, 0);
    EXPECT_TRUE(f.Held(14));
    f.NoteOff(50);
    f.Frame();
    f.NoteOn(50);
    f.NoteOn(50);
    EXPECT_TRUE(f.Held(14));
    EXPECT_TRUE(f.Source("/K14").IsPlaying());
    f.NoteOn(50, 0);
    EXPECT_FALSE(f.Key("/K14").DownKeyActive()) << "from a device, velocity 0 releases";
}

TEST(MidiBridge, OnlyAStoredOneLetsNotesAndTheWheelThroughButDevicesAreAlwaysLogged) {
    // Absent, zero, and numbers on both sides of 1 must all count as off, so a test for "not zero"
    // in the bridge would fail here.
    for (std::optional<int> midi : std::initializer_list<std::optional<int>>{std::nullopt, 0, 2, -1}) {
        BridgeFixture f(midi);
        f.Quiet();
        EXPECT_EQ(f.engine->Settings().HasKey(SettingKeys::kMidi), midi.has_value());
        float pitchBefore = f.Pitch();
        testing::internal::CaptureStderr();
        f.Device().Attach("pad");
        // The empty message plays nothing. Sending it drains the main-thread queue, so the attach
        // is handled before the log is read; the one after Detach does the same.
        f.Send({});
        f.NoteOn(60);
        f.Wheel(16383);
        f.Device().Detach("pad");
        f.Send({});
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.Source("/K24").Volume(), 0.0f);
        EXPECT_EQ(f.Pitch(), pitchBefore);
        EXPECT_NE(log.find("Midi Bağlandı"), std::string::npos) << log;
        EXPECT_NE(log.find("Midi Bağlantı Kesildi"), std::string::npos) << log;
    }
}

TEST(MidiBridge, SwitchingMidiOffReleasesWhatMidiHoldsAndDropsLaterNoteOffs) {
    BridgeFixture f;
    f.NoteOn(60);
    // Pressed on the key itself rather than by a note, so the bridge has no record of this press
    // and must leave it alone when MIDI goes off.
    f.Key("/K30").SoundPlay();  // held by touch
    f.Store(SettingKeys::kMidi, 0);
    f.Frame();
    EXPECT_FALSE(f.Key("/K24").DownKeyActive()) << "released when MIDI went off";
    EXPECT_TRUE(f.Held(30)) << "a key MIDI did not press stays held";
    // Note 66 is key 30, the one held by touch. A note-off that arrives after the switch must not
    // release it.
    f.NoteOff(66);
    EXPECT_TRUE(f.Held(30));
}

TEST(MidiBridge, TwoDevicesAddressTheSameKeys) {
    BridgeFixture f;
    // A note-off from one device releases a key pressed from another, so presses are not kept
    // apart by device.
    f.Send({0x90, 60, 100}, "one");
    f.Send({0x80, 60, 0}, "two");
    EXPECT_FALSE(f.Key("/K24").DownKeyActive());
}

TEST(MidiBridge, PitchWheelTable) {
    struct Case { int amount; float w; float pitch; };
    // The value w is 0.1808 + amount / 10000, so 4096 gives 0.5904. Pitch runs in a straight line
    // from 0.65 at amount 0 to 1.35 at 16383 and is clamped beyond that, while w is not. The
    // centre, 8192, is just above the middle of that range, hence 1.0000213 and not 1.
    const Case cases[] = {{0, 0.1808f, 0.65f},       {4096, 0.5904f, 0.8250107f}, {8192, 1.0f, 1.0000213f},
                          {12288, 1.4096f, 1.175032f}, {16383, 1.8191f, 1.35f},     {20000, 2.1808f, 1.35f},
                          {-500, 0.1308f, 0.65f}};
    BridgeFixture f;
    auto* bridge = f.Object("/MidiPlay").GetComponent<MidiPlayScript>();
    for (const Case& c : cases) {
        float w = 0;
        float pitch = bridge->PitchFor(c.amount, &w);
        EXPECT_NEAR(w, c.w, 1e-6) << c.amount;
        EXPECT_NEAR(pitch, c.pitch, 2e-7f * 2) << c.amount;
    }
    // Through the device, written to the mixer; logged once a gesture, not per message.
    testing::internal::CaptureStderr();
    for (int amount : {0, 4096, 12288, 16383}) {
        f.Wheel(amount);
        EXPECT_FLOAT_EQ(f.Pitch(), bridge->PitchFor(amount)) << amount;
    }
    // These amounts run from 8193 to 8292 and never touch the centre, so the gesture stays open.
    // The count in the log is the 4 messages above, these 1000 and the first 8192, which makes
    // 1005; the second 8192 adds no line.
    for (int i = 0; i < 1000; ++i) f.Wheel(8193 + i % 100);
    f.Wheel(8192);
    f.Wheel(8192);
    EXPECT_FLOAT_EQ(f.Pitch(), bridge->PitchFor(8192));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[info] pitch wheel: 0.1808\n[info] pitch wheel: 1, back at the centre after 1005 messages\n");
    f.Store(SettingKeys::kMidi, 0);
    f.Wheel(0);  // ignored: the last value stays
    EXPECT_FLOAT_EQ(f.Pitch(), bridge->PitchFor(8192));
}

// Keyboard feel: velocity sensitivity, sustain pedal and transpose, each off by default.

TEST(MidiFeel, VelocityGivesTheLevelByItsCurveAndOnlyForMidi) {
    struct Case { int curve; int velocity; float level; };
    // The level is velocity / 127 raised to the curve's exponent. Velocity 40 gives about 0.561 on
    // curve 1, 0.315 on curve 2 and 0.099 on curve 3.
    const Case cases[] = {
        {0, 40, 1.0f},                                   // off: full level, as always
        {1, 40, std::pow(40 / 127.0f, 0.5f)},            // light touch
        {2, 40, 40 / 127.0f},                            // normal
        {3, 40, std::pow(40 / 127.0f, 2.0f)},            // heavy touch
        {2, 127, 1.0f}, {3, 1, std::pow(1 / 127.0f, 2.0f)},
        {7, 40, 1.0f},                                   // an unknown curve is off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "curve " << c.curve << ", velocity " << c.velocity);
        BridgeFixture f;
        f.Store(SettingKeys::kVelocityCurve, c.curve);
        f.NoteOn(60, c.velocity);
        EXPECT_FLOAT_EQ(f.Volume(24), c.level);
        EXPECT_TRUE(f.Key("/K24").DownKeyActive());
        // The computer key of the same key plays at full level whatever the curve.
        f.NoteOff(60);
        f.engine->Keyboard().PressKey("T");
        f.Frame();
        EXPECT_EQ(f.Volume(24), 1.0f);
    }
}

// Soft notes darker: a MIDI note under a velocity curve starts with the tone of its
// velocity (and the level that keeps its fundamental on the curve); at full
// velocity, without a curve, with the option off and from the computer key a note
// plays unfiltered at the curve's level, as always.
TEST(MidiFeel, SoftNotesDarkerGiveSoftMidiNotesTheirToneAndNoOthers) {
    struct Case { int darker; int curve; int velocity; float tone; float level; };
    const float soft = VelocityTone::kSoftestMultiple * VelocityTone::NoteHz(60);
    // A tone of 0 means unfiltered. Otherwise the curve's level is multiplied by 1 + 1 / m², where
    // m is the tone as a multiple of the note's frequency. Velocity 42 has twice the tone of
    // velocity 30, so its m² is four times as large and its boost smaller.
    const Case cases[] = {
        {0, 2, 30, 0.0f, 30 / 127.0f},
        {1, 2, 30, soft, 30 / 127.0f * (1.0f + 1.0f / (VelocityTone::kSoftestMultiple * VelocityTone::kSoftestMultiple))},
        {1, 2, 42, 2.0f * soft, 42 / 127.0f * (1.0f + 1.0f / (4.0f * VelocityTone::kSoftestMultiple * VelocityTone::kSoftestMultiple))},
        {1, 2, 127, 0.0f, 1.0f},
        {1, 0, 30, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "darker " << c.darker << ", curve " << c.curve << ", velocity " << c.velocity);
        BridgeFixture f;
        f.Store(SettingKeys::kVelocityCurve, c.curve);
        f.Store(SettingKeys::kSoftNotesDarker, c.darker);
        f.NoteOn(60, c.velocity);
        EXPECT_NEAR(f.Source("/K24").Tone(), c.tone, 0.01f);
        EXPECT_FLOAT_EQ(f.Volume(24), c.level);
        f.NoteOff(60);
        f.engine->Keyboard().PressKey("T");
        f.Frame();
        EXPECT_EQ(f.Source("/K24").Tone(), 0.0f) << "the computer key";
    }
}

TEST(MidiFeel, TransposeShiftsMidiNotesByWholeOctavesWithinTheKeys) {
    struct Case { int octaves; int note; int key; };  // key -1: no key plays
    // The key is note + 12 * octaves - 36, with octaves clamped to -2..2 first. Note 84 at -1
    // gives key 36; note 47 at -1 gives -1 and plays nothing. Note 48 at 5 is treated as +2 and
    // gives 36.
    const Case cases[] = {
        {0, 60, 24}, {-1, 84, 36}, {-1, 48, 0}, {-1, 47, -1}, {2, 12, 0}, {2, 48, 36}, {1, 72, -1},
        {-2, 60, 0}, {-2, 96, 36}, {5, 48, 36} /* clamped to +2 */, {-9, 96, 36} /* clamped to -2 */,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.octaves << " octaves, note " << c.note);
        BridgeFixture f;
        f.Quiet();
        f.Store(SettingKeys::kMidiTranspose, c.octaves);
        f.NoteOn(c.note);
        for (int i = 0; i < 37; ++i) EXPECT_EQ(f.Volume(i), i == c.key ? 1.0f : 0.0f) << "key " << i;
        if (c.key >= 0) {
            f.NoteOff(c.note);
            EXPECT_FALSE(f.Key("/K" + std::to_string(c.key)).DownKeyActive()) << "its note-off releases the same key";
        }
    }
}

TEST(MidiFeel, WhileThePedalIsDownReleasesWaitForItToComeUp) {
    for (bool spaceBar : {false, true}) {
        SCOPED_TRACE(spaceBar ? "the space bar" : "MIDI CC 64");
        BridgeFixture f;
        f.Store(SettingKeys::kSustainPedal, 1);
        // Gives both pedals one interface, so the same steps run for each. The space bar needs a
        // frame to be noticed; the MIDI message is handled within Send.
        auto pedal = [&](bool down) {
            if (!spaceBar) return f.Pedal(down);
            if (down) f.engine->Keyboard().PressKey("Space");
            else f.engine->Keyboard().ReleaseKey("Space");
            f.Frame();
        };
        pedal(true);
        f.NoteOn(60);
        f.NoteOff(60);
        // Ten frames give a fade time to show: had the release gone through, the volume would have
        // dropped below 1.
        for (int i = 0; i < 10; ++i) f.Frame();
        EXPECT_EQ(f.Volume(24), 1.0f) << "held by the pedal";
        EXPECT_EQ(f.Face("/K24"), f.Key("/K24").PedalColor()) << "the key itself is up, its note held";
        EXPECT_NEAR(f.Face("/K24").r, 0.7f, 1e-6f) << "halfway between the pressed grey and the resting colour";
        EXPECT_TRUE(f.Key("/K24").ReleaseWaiting());
        // A computer key's release waits too, and a press in between cancels a waiting release.
        f.engine->Keyboard().PressKey("T");
        f.Frame();
        EXPECT_FALSE(f.Key("/K24").ReleaseWaiting());
        f.NoteOn(50);
        // Neither key has a release waiting at this point, so lifting the pedal must not stop
        // either of them.
        pedal(false);
        EXPECT_TRUE(f.Key("/K24").DownKeyActive()) << "still held by its computer key";
        EXPECT_TRUE(f.Key("/K14").DownKeyActive()) << "still held by its note";
        pedal(true);
        // Now both keys are let go under the pedal, one by computer key and one by note, so a
        // single lift has to release the two together.
        f.engine->Keyboard().ReleaseKey("T");
        f.NoteOff(50);
        f.Frame();
        EXPECT_EQ(f.Volume(24), 1.0f);
        pedal(false);
        f.Frame();
        EXPECT_FALSE(f.Key("/K24").DownKeyActive()) << "fading since the pedal came up";
        EXPECT_LT(f.Volume(24), 1.0f);
        EXPECT_LT(f.Volume(14), 1.0f);
    }
}

TEST(MidiFeel, WithThePedalOptionOffOrMidiOffThePedalDoesNothing) {
    {
        SCOPED_TRACE("option off (never stored)");
        BridgeFixture f;
        f.Pedal(true);
        f.engine->Keyboard().PressKey("Space");
        f.Frame();
        f.NoteOn(60);
        f.NoteOff(60);
        f.Frame();
        EXPECT_LT(f.Volume(24), 1.0f) << "released at once, as always";
    }
    {
        SCOPED_TRACE("MIDI off: CC 64 is not acted on, like notes");
        // The pedal option is on here, so only the MIDI setting can block the message. The key is
        // played directly because a note would be blocked as well.
        BridgeFixture f(0);
        f.Store(SettingKeys::kSustainPedal, 1);
        f.Pedal(true);
        f.Key("/K24").SoundPlay();
        f.Key("/K24").SoundStop();
        f.Frame();
        EXPECT_LT(f.Volume(24), 1.0f);
    }
}

}  // namespace
}  // namespace clavis::test
