#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "engine/midi/MidiEventPoster.h"
#include "engine/midi/MidiParser.h"

namespace clavis::midi {

// One input device as a backend sees it: its id and group, its own parser, and
// where its events go. Push is called by one thread at a time (the backend's).
class MidiDeviceInput {
public:
    MidiDeviceInput(std::string deviceId, int group, MidiEventPoster poster,
                    size_t maxSysExBytes = MidiParser::kDefaultMaxSysExBytes);

    // Parses the bytes and posts every message they complete, stamped with `time`.
    // Backend threads only: it logs an oversized SysEx.
    void Push(std::span<const uint8_t> bytes, MidiTimestamp time);

    const std::string& DeviceId() const { return deviceId_; }
    int Group() const { return group_; }
    void PostDeviceEvent(MidiEventKind kind) const;

private:
    std::string deviceId_;
    int group_;
    MidiEventPoster poster_;
    MidiParser parser_;
};

}  // namespace clavis::midi
