/*
 * Turns what the parser or a backend knows into self-contained MidiEvent values that can be queued
 * for another thread, and gives each kind a printable name. FromMessage copies a parsed message
 * together with its device, group and time. DeviceEvent builds an event that carries no message
 * and takes the time itself.
 */
#include "engine/midi/MidiEvent.h"

namespace clavis::midi {

// The returned text is a string literal, so it stays valid for the whole run and is not freed. A
// value without a case falls out of the switch and yields "?".
const char* MidiEventKindName(MidiEventKind kind) {
    switch (kind) {
        case MidiEventKind::NoteOff: return "NoteOff";
        case MidiEventKind::NoteOn: return "NoteOn";
        case MidiEventKind::PolyphonicAftertouch: return "PolyphonicAftertouch";
        case MidiEventKind::ControlChange: return "ControlChange";
        case MidiEventKind::ProgramChange: return "ProgramChange";
        case MidiEventKind::ChannelAftertouch: return "ChannelAftertouch";
        case MidiEventKind::PitchWheel: return "PitchWheel";
        case MidiEventKind::SystemExclusive: return "SystemExclusive";
        case MidiEventKind::SystemCommonMessage: return "SystemCommonMessage";
        case MidiEventKind::TimeCodeQuarterFrame: return "TimeCodeQuarterFrame";
        case MidiEventKind::SongPositionPointer: return "SongPositionPointer";
        case MidiEventKind::SongSelect: return "SongSelect";
        case MidiEventKind::TuneRequest: return "TuneRequest";
        case MidiEventKind::SingleByte: return "SingleByte";
        case MidiEventKind::TimingClock: return "TimingClock";
        case MidiEventKind::Start: return "Start";
        case MidiEventKind::Continue: return "Continue";
        case MidiEventKind::Stop: return "Stop";
        case MidiEventKind::ActiveSensing: return "ActiveSensing";
        case MidiEventKind::Reset: return "Reset";
        case MidiEventKind::CableEvents: return "CableEvents";
        case MidiEventKind::MiscellaneousFunctionCodes: return "MiscellaneousFunctionCodes";
        case MidiEventKind::InputDeviceAttached: return "InputDeviceAttached";
        case MidiEventKind::InputDeviceDetached: return "InputDeviceDetached";
        case MidiEventKind::OutputDeviceAttached: return "OutputDeviceAttached";
        case MidiEventKind::OutputDeviceDetached: return "OutputDeviceDetached";
    }
    return "?";
}

// deviceId is taken by value and moved on, so a caller that still needs its id passes a copy.
// data3 stays 0, as a MidiMessage has no such field.
MidiEvent MidiEvent::FromMessage(const MidiMessage& message, std::string deviceId, int group, MidiTimestamp time) {
    MidiEvent event;
    event.kind = message.kind;
    event.deviceId = std::move(deviceId);
    event.group = group;
    event.channel = message.channel;
    event.data1 = message.data1;
    event.data2 = message.data2;
    // The span points into the parser's buffer, which later bytes overwrite; the event needs its
    // own copy to outlive the next Push.
    event.bytes.assign(message.bytes.begin(), message.bytes.end());
    event.time = time;
    return event;
}

// Channel, data and bytes keep their defaults, and time.jackFrame stays empty.
MidiEvent MidiEvent::DeviceEvent(MidiEventKind kind, std::string deviceId) {
    MidiEvent event;
    event.kind = kind;
    event.deviceId = std::move(deviceId);
    event.time.received = std::chrono::steady_clock::now();
    return event;
}

}  // namespace clavis::midi
