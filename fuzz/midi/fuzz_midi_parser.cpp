// libFuzzer target for the MIDI byte-stream parser, with a model of held notes
// behind it. Run: fuzz_midi_parser fuzz/midi/corpus -max_total_time=60
//
// The first input byte picks the SysEx bound; the rest is the byte stream.
// Checked for every input:
//  - every message is well formed (ranges, SysEx framing and bound);
//  - real-time bytes change nothing else: the stream without them gives the same
//    other messages;
//  - the messages written back as plain bytes parse to the same messages and leave
//    the same notes held.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/midi/MidiParser.h"

namespace {

using clavis::midi::MidiEventKind;
using clavis::midi::MidiParser;

// Own copy of a parsed message, with its bytes, so it outlives the parser that made it. The
// defaulted comparison covers every field, so two runs only match if kind, channel, data and bytes
// all agree.
struct Message {
    MidiEventKind kind;
    int channel, data1, data2;
    std::vector<uint8_t> bytes;
    bool operator==(const Message&) const = default;
};

// Has to pick the same messages as the byte filter in LLVMFuzzerTestOneInput, which drops 0xF8 and
// above. The undefined status bytes share the kind SingleByte, so data1 decides: 0xF9 and 0xFD are
// real-time, 0xF4 and 0xF5 are not.
bool IsRealTime(MidiEventKind kind, int data1) {
    switch (kind) {
        case MidiEventKind::TimingClock:
        case MidiEventKind::Start:
        case MidiEventKind::Continue:
        case MidiEventKind::Stop:
        case MidiEventKind::ActiveSensing:
        case MidiEventKind::Reset:
            return true;
        case MidiEventKind::SingleByte:
            return data1 == 0xF9 || data1 == 0xFD;
        default:
            return false;
    }
}

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG, and libFuzzer
// reports the input as a crash.
void Require(bool condition) {
    if (!condition) std::abort();
}

// Runs on the messages before HeldNotes and Encode, which rely on these ranges for the bitset
// index and for the bits of each written byte.
void CheckWellFormed(const Message& m, size_t maxSysEx) {
    Require(m.channel >= 0 && m.channel <= 15);
    switch (m.kind) {
        case MidiEventKind::NoteOn:
        case MidiEventKind::NoteOff:
        case MidiEventKind::PolyphonicAftertouch:
        case MidiEventKind::ControlChange:
            Require(m.data1 >= 0 && m.data1 <= 127 && m.data2 >= 0 && m.data2 <= 127);
            break;
        case MidiEventKind::ProgramChange:
        case MidiEventKind::ChannelAftertouch:
        case MidiEventKind::TimeCodeQuarterFrame:
        case MidiEventKind::SongSelect:
            // These messages carry a single data byte, so data2 must stay 0; Encode does not write
            // it, and another value would be lost on the way back.
            Require(m.data1 >= 0 && m.data1 <= 127 && m.data2 == 0);
            break;
        case MidiEventKind::PitchWheel:
        case MidiEventKind::SongPositionPointer:
            // Two data bytes of 7 bits each make one value, at most 127 * 128 + 127 = 16383.
            Require(m.data1 >= 0 && m.data1 <= 16383);
            break;
        case MidiEventKind::SystemExclusive:
            Require(m.bytes.size() >= 2 && m.bytes.size() <= maxSysEx);
            Require(m.bytes.front() == 0xF0 && m.bytes.back() == 0xF7);
            // Leaves out the first and last byte, the frame checked above. A message of just those
            // two has no body to check.
            for (size_t i = 1; i + 1 < m.bytes.size(); ++i) Require(m.bytes[i] < 0x80);
            break;
        case MidiEventKind::SingleByte:
            Require(m.data1 == 0xF4 || m.data1 == 0xF5 || m.data1 == 0xF9 || m.data1 == 0xFD);
            break;
        case MidiEventKind::TuneRequest:
        case MidiEventKind::TimingClock:
        case MidiEventKind::Start:
        case MidiEventKind::Continue:
        case MidiEventKind::Stop:
        case MidiEventKind::ActiveSensing:
        case MidiEventKind::Reset:
            break;
        default:
            Require(false);  // the byte-stream parser produces no other kind
    }
    if (m.kind != MidiEventKind::SystemExclusive) Require(m.bytes.empty());
}

// Starts a fresh parser on each call, so no state carries over from one stream to the next. A byte
// that completes no message adds nothing, and a message still unfinished at the end is left out.
std::vector<Message> Parse(const uint8_t* data, size_t size, size_t maxSysEx) {
    MidiParser parser(maxSysEx);
    std::vector<Message> out;
    for (size_t i = 0; i < size; ++i) {
        auto output = parser.Push(data[i]);
        if (!output.message) continue;
        const auto& m = *output.message;
        out.push_back({m.kind, m.channel, m.data1, m.data2, {m.bytes.begin(), m.bytes.end()}});
    }
    return out;
}

// Notes held per channel, as the piano's bridge sees them: any note-on presses.
std::bitset<16 * 128> HeldNotes(const std::vector<Message>& messages) {
    std::bitset<16 * 128> held;
    for (const auto& m : messages) {
        // Each channel has its own block of 128 notes: note 60 on channel 2 is bit 2 * 128 + 60 =
        // 316. An index past 2047 would make set and reset throw, so the messages must be checked
        // first.
        if (m.kind == MidiEventKind::NoteOn) held.set(m.channel * 128 + m.data1);
        if (m.kind == MidiEventKind::NoteOff) held.reset(m.channel * 128 + m.data1);
    }
    return held;
}

// Writes a status byte for every message, even when the previous one had the same status, so the
// result need not equal the input bytes; only the parsed messages are compared.
void Encode(const Message& m, std::vector<uint8_t>& out) {
    auto channelMessage = [&](uint8_t status, int dataBytes) {
        out.push_back(static_cast<uint8_t>(status | m.channel));
        out.push_back(static_cast<uint8_t>(m.data1));
        if (dataBytes == 2) out.push_back(static_cast<uint8_t>(m.data2));
    };
    switch (m.kind) {
        case MidiEventKind::NoteOff: channelMessage(0x80, 2); break;
        case MidiEventKind::NoteOn: channelMessage(0x90, 2); break;
        case MidiEventKind::PolyphonicAftertouch: channelMessage(0xA0, 2); break;
        case MidiEventKind::ControlChange: channelMessage(0xB0, 2); break;
        case MidiEventKind::ProgramChange: channelMessage(0xC0, 1); break;
        case MidiEventKind::ChannelAftertouch: channelMessage(0xD0, 1); break;
        case MidiEventKind::PitchWheel:
            // The low 7 bits go first, then the high 7: a value of 8192 becomes 0x00, 0x40. The
            // song position below is split the same way.
            out.insert(out.end(), {static_cast<uint8_t>(0xE0 | m.channel), static_cast<uint8_t>(m.data1 & 0x7F),
                                   static_cast<uint8_t>(m.data1 >> 7)});
            break;
        case MidiEventKind::SystemExclusive: out.insert(out.end(), m.bytes.begin(), m.bytes.end()); break;
        case MidiEventKind::TimeCodeQuarterFrame: out.insert(out.end(), {0xF1, static_cast<uint8_t>(m.data1)}); break;
        case MidiEventKind::SongPositionPointer:
            out.insert(out.end(), {0xF2, static_cast<uint8_t>(m.data1 & 0x7F), static_cast<uint8_t>(m.data1 >> 7)});
            break;
        case MidiEventKind::SongSelect: out.insert(out.end(), {0xF3, static_cast<uint8_t>(m.data1)}); break;
        case MidiEventKind::TuneRequest: out.push_back(0xF6); break;
        case MidiEventKind::SingleByte: out.push_back(static_cast<uint8_t>(m.data1)); break;
        case MidiEventKind::TimingClock: out.push_back(0xF8); break;
        case MidiEventKind::Start: out.push_back(0xFA); break;
        case MidiEventKind::Continue: out.push_back(0xFB); break;
        case MidiEventKind::Stop: out.push_back(0xFC); break;
        case MidiEventKind::ActiveSensing: out.push_back(0xFE); break;
        case MidiEventKind::Reset: out.push_back(0xFF); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no bound to read.
    if (size == 0) return 0;
    // The bound runs from 2 to 257. The least, 2, still has room for the start and end bytes of an
    // empty SysEx.
    size_t maxSysEx = 2 + data[0];
    ++data;
    --size;

    std::vector<Message> messages = Parse(data, size, maxSysEx);
    for (const auto& m : messages) CheckWellFormed(m, maxSysEx);

    std::vector<uint8_t> withoutRealTime;
    // A real-time byte may sit in the middle of another message: 90 3C F8 40 holds a clock inside
    // a note-on, and without it 90 3C 40 must still give that same note-on.
    for (size_t i = 0; i < size; ++i)
        if (data[i] < 0xF8) withoutRealTime.push_back(data[i]);
    std::vector<Message> others;
    for (const auto& m : messages)
        if (!IsRealTime(m.kind, m.data1)) others.push_back(m);
    Require(Parse(withoutRealTime.data(), withoutRealTime.size(), maxSysEx) == others);

    std::vector<uint8_t> plain;
    for (const auto& m : messages) Encode(m, plain);
    std::vector<Message> again = Parse(plain.data(), plain.size(), maxSysEx);
    // Compares the complete lists, so a message lost, added, reordered or altered on the way
    // through Encode ends the run.
    Require(again == messages);
    Require(HeldNotes(again) == HeldNotes(messages));
    return 0;
}
