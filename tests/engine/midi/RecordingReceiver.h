/*
 * Records receiver callbacks as strings, so a test can check which calls came, in what order and
 * with which arguments. The overrides with plain integers go through Write and the two with byte
 * data through WriteBytes. Both build the text and end in Done, which appends it to the shared
 * list and then runs the hook. Nothing here empties the list, so it grows over the object's life
 * unless a test clears it.
 */
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/midi/MidiReceiver.h"

namespace clavis::midi {

// A component that writes down every receiver call with its arguments in order:
// "NoteOn(kbd,0,1,60,100)", "SystemExclusive(kbd,0,F0 01 F7)", "Start(kbd,0)".
class RecordingReceiver : public Component, public MidiReceiver {
public:
    std::vector<std::string> calls;
    // May be left empty, and then nothing runs. The hook can read its own call as calls.back().
    std::function<void()> onCall;  // runs after each call is written down

    void OnNoteOn(const std::string& d, int g, int c, int n, int v) override { Write("NoteOn", d, {g, c, n, v}); }
    void OnNoteOff(const std::string& d, int g, int c, int n, int v) override { Write("NoteOff", d, {g, c, n, v}); }
    void OnPitchWheel(const std::string& d, int g, int c, int a) override { Write("PitchWheel", d, {g, c, a}); }
    // The four device events have no group, so the value list is empty and the text is only
    // "InputDeviceAttached(kbd)".
    void OnInputDeviceAttached(const std::string& d) override { Write("InputDeviceAttached", d, {}); }
    void OnInputDeviceDetached(const std::string& d) override { Write("InputDeviceDetached", d, {}); }
    void OnOutputDeviceAttached(const std::string& d) override { Write("OutputDeviceAttached", d, {}); }
    void OnOutputDeviceDetached(const std::string& d) override { Write("OutputDeviceDetached", d, {}); }
    void OnChannelAftertouch(const std::string& d, int g, int c, int p) override {
        Write("ChannelAftertouch", d, {g, c, p});
    }
    void OnPolyphonicAftertouch(const std::string& d, int g, int c, int n, int p) override {
        Write("PolyphonicAftertouch", d, {g, c, n, p});
    }
    void OnProgramChange(const std::string& d, int g, int c, int p) override { Write("ProgramChange", d, {g, c, p}); }
    void OnControlChange(const std::string& d, int g, int c, int f, int v) override {
        Write("ControlChange", d, {g, c, f, v});
    }
    void OnSystemExclusive(const std::string& d, int g, const std::vector<uint8_t>& b) override {
        WriteBytes("SystemExclusive", d, g, b);
    }
    void OnSystemCommonMessage(const std::string& d, int g, const std::vector<uint8_t>& b) override {
        WriteBytes("SystemCommonMessage", d, g, b);
    }
    void OnSingleByte(const std::string& d, int g, int b) override { Write("SingleByte", d, {g, b}); }
    void OnTimeCodeQuarterFrame(const std::string& d, int g, int t) override {
        Write("TimeCodeQuarterFrame", d, {g, t});
    }
    void OnSongSelect(const std::string& d, int g, int s) override { Write("SongSelect", d, {g, s}); }
    void OnSongPositionPointer(const std::string& d, int g, int p) override {
        Write("SongPositionPointer", d, {g, p});
    }
    void OnCableEvents(const std::string& d, int g, int a, int b, int c) override {
        Write("CableEvents", d, {g, a, b, c});
    }
    void OnMiscellaneousFunctionCodes(const std::string& d, int g, int a, int b, int c) override {
        Write("MiscellaneousFunctionCodes", d, {g, a, b, c});
    }
    void OnTuneRequest(const std::string& d, int g) override { Write("TuneRequest", d, {g}); }
    void OnTimingClock(const std::string& d, int g) override { Write("TimingClock", d, {g}); }
    void OnStart(const std::string& d, int g) override { Write("Start", d, {g}); }
    void OnContinue(const std::string& d, int g) override { Write("Continue", d, {g}); }
    void OnStop(const std::string& d, int g) override { Write("Stop", d, {g}); }
    void OnActiveSensing(const std::string& d, int g) override { Write("ActiveSensing", d, {g}); }
    void OnReset(const std::string& d, int g) override { Write("Reset", d, {g}); }

private:
    // Puts a comma before each value rather than after it, so an empty list leaves no stray comma.
    // The device name goes in as it is, so a comma in it would read like a further argument.
    void Write(const char* name, const std::string& device, std::initializer_list<int> values) {
        std::string text = std::string(name) + "(" + device;
        for (int v : values) text += "," + std::to_string(v);
        Done(text + ")");
    }
    // The bytes count as one argument, and the comma after the group is written even when there
    // are none: empty data for group 0 gives "SystemExclusive(kbd,0,)".
    void WriteBytes(const char* name, const std::string& device, int group, const std::vector<uint8_t>& bytes) {
        std::string text = std::string(name) + "(" + device + "," + std::to_string(group) + ",";
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Holds the longest piece exactly: a space, two hex digits and the terminating null.
            char hex[4];
            // The first byte goes without a space because the comma already parts it from the
            // group.
            std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
            text += hex;
        }
        Done(text + ")");
    }
    void Done(std::string text) {
        // Storing before the hook keeps the order right if the hook itself causes another receiver
        // call: the nested entry lands after this one.
        calls.push_back(std::move(text));
        if (onCall) onCall();
    }
};

}  // namespace clavis::midi
