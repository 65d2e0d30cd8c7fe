#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/midi/MidiEvent.h"

namespace clavis::midi {

// What a component implements to get MIDI device events: one operation per kind
// of event, each empty unless overridden. The MidiManager calls them on the main
// thread, between frames, for every component of a registered object that is a
// MidiReceiver.
//
// Arguments: the device id (opaque text, stable for as long as the device is
// known), the group (the USB cable number where the transport gives one, else 0),
// the channel 0..15, and the message's values, all 0..127 except the pitch wheel
// amount and the song position (14 bits, 0..16383; wheel centre 8192).
class MidiReceiver {
public:
    virtual ~MidiReceiver() = default;

    virtual void OnNoteOn(const std::string& deviceId, int group, int channel, int note, int velocity) {}
    virtual void OnNoteOff(const std::string& deviceId, int group, int channel, int note, int velocity) {}
    virtual void OnPitchWheel(const std::string& deviceId, int group, int channel, int amount) {}

    virtual void OnInputDeviceAttached(const std::string& deviceId) {}
    virtual void OnInputDeviceDetached(const std::string& deviceId) {}
    virtual void OnOutputDeviceAttached(const std::string& deviceId) {}
    virtual void OnOutputDeviceDetached(const std::string& deviceId) {}

    virtual void OnChannelAftertouch(const std::string& deviceId, int group, int channel, int pressure) {}
    virtual void OnPolyphonicAftertouch(const std::string& deviceId, int group, int channel, int note, int pressure) {}
    virtual void OnProgramChange(const std::string& deviceId, int group, int channel, int program) {}
    virtual void OnControlChange(const std::string& deviceId, int group, int channel, int function, int value) {}

    // The whole message, F0 first and F7 last.
    virtual void OnSystemExclusive(const std::string& deviceId, int group, const std::vector<uint8_t>& bytes) {}
    // A system common message handed over undecoded by a transport. The byte-stream
    // backends decode every defined system common message into its own event below.
    virtual void OnSystemCommonMessage(const std::string& deviceId, int group, const std::vector<uint8_t>& bytes) {}

    // An undefined status byte (F4, F5, F9, FD) on its own.
    virtual void OnSingleByte(const std::string& deviceId, int group, int byte1) {}
    virtual void OnTimeCodeQuarterFrame(const std::string& deviceId, int group, int timing) {}
    virtual void OnSongSelect(const std::string& deviceId, int group, int song) {}
    virtual void OnSongPositionPointer(const std::string& deviceId, int group, int position) {}

    // Raw USB MIDI packets of the reserved code indexes; no Linux backend produces them.
    virtual void OnCableEvents(const std::string& deviceId, int group, int byte1, int byte2, int byte3) {}
    virtual void OnMiscellaneousFunctionCodes(const std::string& deviceId, int group, int byte1, int byte2, int byte3) {}

    virtual void OnTuneRequest(const std::string& deviceId, int group) {}
    virtual void OnTimingClock(const std::string& deviceId, int group) {}
    virtual void OnStart(const std::string& deviceId, int group) {}
    virtual void OnContinue(const std::string& deviceId, int group) {}
    virtual void OnStop(const std::string& deviceId, int group) {}
    virtual void OnActiveSensing(const std::string& deviceId, int group) {}
    virtual void OnReset(const std::string& deviceId, int group) {}

    // Calls the operation that matches the event's kind.
    void Dispatch(const MidiEvent& event);
};

}  // namespace clavis::midi
