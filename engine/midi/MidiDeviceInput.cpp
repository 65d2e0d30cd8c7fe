/*
 * Runs a device's bytes one by one through its own parser and posts each finished message with the
 * device's id and group.
 */
#include "engine/midi/MidiDeviceInput.h"

#include "engine/core/Log.h"

namespace clavis::midi {

MidiDeviceInput::MidiDeviceInput(std::string deviceId, int group, MidiEventPoster poster, size_t maxSysExBytes)
    : deviceId_(std::move(deviceId)), group_(group), poster_(std::move(poster)), parser_(maxSysExBytes) {}

void MidiDeviceInput::Push(std::span<const uint8_t> bytes, MidiTimestamp time) {
    // The parser outlives the call, so a message may be split over several pushes; it then gets
    // the time of the push that completes it.
    for (uint8_t byte : bytes) {
        MidiParser::Output output = parser_.Push(byte);
        if (output.sysExTooLong)
            Log::Warning("MIDI device " + deviceId_ + ": a SysEx message longer than " +
                         std::to_string(parser_.MaxSysExBytes()) + " bytes was dropped");
        if (output.message) poster_.Post(MidiEvent::FromMessage(*output.message, deviceId_, group_, time));
    }
}

void MidiDeviceInput::PostDeviceEvent(MidiEventKind kind) const {
    poster_.Post(MidiEvent::DeviceEvent(kind, deviceId_));
}

}  // namespace clavis::midi
