#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/midi/MidiEvent.h"

namespace clavis::midi {

// A MIDI 1.0 byte stream, one byte at a time, into messages. One parser per
// input device; it keeps running status and the partial message between calls,
// so a read that splits a message anywhere is fine.
//
// Rules, in the order they are checked for each byte:
//   F8..FF (real-time)  delivered at once on their own, wherever they fall (inside a
//                       channel message or a SysEx too); they change no state.
//                       F9 and FD, undefined, come out as SingleByte.
//   inside a SysEx      data bytes are collected; F7 completes the SysEx. Any other
//                       status byte ends it: the unfinished SysEx is dropped (not
//                       delivered, so every delivered SysEx runs from F0 to F7) and
//                       the status byte then counts as the start of its own message.
//   80..EF              starts a channel message and becomes the running status;
//                       a message in progress is dropped.
//   F0..F7              system common: clears the running status and drops a message
//                       in progress. F0 starts a SysEx; F1, F2, F3 wait for their data;
//                       F6 (tune request) is delivered at once; F4, F5 (undefined) come
//                       out as SingleByte; a stray F7 is ignored.
//   00..7F              data: completes the message in progress (under running status
//                       for channel messages); with no status in force it is ignored.
//
// A note-on with velocity 0 is delivered as a note-off with velocity 0 (MIDI 1.0
// defines it so), whichever backend the bytes came through; a receiver never sees
// a note-on of velocity 0 from a device.
//
// A SysEx longer than maxSysExBytes (F0 and F7 included) is dropped; the byte that
// pushes it over the bound reports sysExTooLong, once per such message.
//
// Push never allocates, locks or logs (the SysEx buffer is reserved up front), so
// the parser may run on any thread.
class MidiParser {
public:
    static constexpr size_t kDefaultMaxSysExBytes = 4096;

    struct Output {
        std::optional<MidiMessage> message;
        bool sysExTooLong = false;
    };

    explicit MidiParser(size_t maxSysExBytes = kDefaultMaxSysExBytes);

    Output Push(uint8_t byte);

    // Forgets the running status and any partial message (a device reopened).
    void Reset();

    size_t MaxSysExBytes() const { return maxSysExBytes_; }

private:
    Output PushStatus(uint8_t byte);
    Output PushSysEx(uint8_t byte, bool& consumed);
    MidiMessage Complete() const;

    size_t maxSysExBytes_;
    uint8_t status_ = 0;  // status of the message being assembled; for 80..EF also the running status
    int expected_ = 0;    // data bytes that status_ takes
    int count_ = 0;       // data bytes collected so far
    uint8_t data_[2] = {0, 0};
    bool inSysEx_ = false;
    bool sysExOverflow_ = false;
    std::vector<uint8_t> sysEx_;
};

}  // namespace clavis::midi
