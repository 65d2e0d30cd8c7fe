#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace clavis::midi {

// Every kind of event a MidiReceiver can be handed.
enum class MidiEventKind : uint8_t {
    NoteOff,
    NoteOn,
    PolyphonicAftertouch,
    ControlChange,
    ProgramChange,
    ChannelAftertouch,
    PitchWheel,
    SystemExclusive,
    SystemCommonMessage,
    TimeCodeQuarterFrame,
    SongPositionPointer,
    SongSelect,
    TuneRequest,
    SingleByte,
    TimingClock,
    Start,
    Continue,
    Stop,
    ActiveSensing,
    Reset,
    CableEvents,
    MiscellaneousFunctionCodes,
    InputDeviceAttached,
    InputDeviceDetached,
    OutputDeviceAttached,
    OutputDeviceDetached,
};

const char* MidiEventKindName(MidiEventKind kind);

// One message as the parser produces it. What the fields hold per kind:
//
//   kind                         channel  data1             data2
//   NoteOff, NoteOn              0..15    note              velocity
//   PolyphonicAftertouch         0..15    note              pressure
//   ControlChange                0..15    function          value
//   ProgramChange                0..15    program           -
//   ChannelAftertouch            0..15    pressure          -
//   PitchWheel                   0..15    amount 0..16383   -      (14 bits, centre 8192)
//   TimeCodeQuarterFrame         -        timing byte       -
//   SongPositionPointer          -        position 0..16383 -      (in sixteenth notes)
//   SongSelect                   -        song              -
//   SingleByte                   -        the byte          -      (undefined F4, F5, F9, FD)
//   SystemExclusive              bytes: the whole message, F0 first and F7 last
//   TuneRequest, real-time kinds no fields
struct MidiMessage {
    MidiEventKind kind = MidiEventKind::NoteOn;
    int channel = 0;
    int data1 = 0;
    int data2 = 0;
    // Points into the parser's buffer; valid until the parser is fed again.
    std::span<const uint8_t> bytes;
};

// When an event was received. Backends fill in what they know.
struct MidiTimestamp {
    std::chrono::steady_clock::time_point received{};
    // JACK frame time of the event, for events that came through a JACK port.
    std::optional<uint32_t> jackFrame;
};

// A message or device event on its way to the receivers: the message fields
// (see MidiMessage), plus the device it came from. data3 is used only by
// CableEvents and MiscellaneousFunctionCodes (byte1..byte3 in data1..data3).
struct MidiEvent {
    MidiEventKind kind = MidiEventKind::NoteOn;
    std::string deviceId;
    int group = 0;
    int channel = 0;
    int data1 = 0;
    int data2 = 0;
    int data3 = 0;
    std::vector<uint8_t> bytes;
    MidiTimestamp time;

    static MidiEvent FromMessage(const MidiMessage& message, std::string deviceId, int group, MidiTimestamp time);
    static MidiEvent DeviceEvent(MidiEventKind kind, std::string deviceId);
};

}  // namespace clavis::midi
