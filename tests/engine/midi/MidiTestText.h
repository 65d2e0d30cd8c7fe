/*
 * Turns a MIDI message or event into one line of text, so a test can compare strings. Both struct
 * overloads pass their fields to the first Describe, which starts with the kind's name and lets
 * the kind decide which fields follow. Fields that a kind doesn't use are left out, so a
 * difference in them doesn't show.
 */
#pragma once
#include <cstdio>
#include <string>

#include "engine/midi/MidiEvent.h"

namespace clavis::midi {

// Messages as short text, so that tests can list what they expect:
// "NoteOn 0 60 100" (channel, note, velocity), "PitchWheel 0 8192",
// "SystemExclusive F0 01 F7", "SingleByte F4", "TimingClock".
inline std::string Describe(MidiEventKind kind, int channel, int data1, int data2, std::span<const uint8_t> bytes) {
    std::string text = MidiEventKindName(kind);
    char buffer[32];
    switch (kind) {
        case MidiEventKind::NoteOff:
        case MidiEventKind::NoteOn:
        case MidiEventKind::PolyphonicAftertouch:
        case MidiEventKind::ControlChange:
            std::snprintf(buffer, sizeof buffer, " %d %d %d", channel, data1, data2);
            return text + buffer;
        case MidiEventKind::ProgramChange:
        case MidiEventKind::ChannelAftertouch:
        case MidiEventKind::PitchWheel:
            // data2 isn't printed for these kinds, so data1 has to carry the whole value, such as
            // the 8192 of a pitch wheel.
            std::snprintf(buffer, sizeof buffer, " %d %d", channel, data1);
            return text + buffer;
        case MidiEventKind::TimeCodeQuarterFrame:
        case MidiEventKind::SongPositionPointer:
        case MidiEventKind::SongSelect:
            return text + " " + std::to_string(data1);
        case MidiEventKind::SingleByte:
            std::snprintf(buffer, sizeof buffer, " %02X", data1);
            return text + buffer;
        case MidiEventKind::SystemExclusive:
        case MidiEventKind::SystemCommonMessage:
            // Each byte brings its own leading space, so an empty span leaves just the name.
            for (uint8_t byte : bytes) {
                std::snprintf(buffer, sizeof buffer, " %02X", byte);
                text += buffer;
            }
            return text;
        // A kind not listed above gives only its name, even if its data fields are set.
        default:
            return text;
    }
}

inline std::string Describe(const MidiMessage& m) { return Describe(m.kind, m.channel, m.data1, m.data2, m.bytes); }
inline std::string Describe(const MidiEvent& e) { return Describe(e.kind, e.channel, e.data1, e.data2, e.bytes); }

}  // namespace clavis::midi
