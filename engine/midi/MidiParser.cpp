/*
 * Assembles MIDI messages from single bytes. Push sorts each byte: real-time bytes leave at once,
 * bytes within a SysEx go to PushSysEx, other status bytes go to PushStatus, and data bytes fill
 * data_ until Complete can build the message. Between calls, status_ is nonzero only while data
 * bytes are acceptable, and expected_ is then 1 or 2, which keeps count_ within data_.
 */
#include "engine/midi/MidiParser.h"

#include <algorithm>

namespace clavis::midi {

namespace {

// Note, polyphonic aftertouch, control change and pitch wheel statuses take two bytes. The 0
// covers F0 and F4 to F7, for which PushStatus clears status_ so that no data is awaited.
int DataBytesOf(uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:  // program change
        case 0xD0:  // channel aftertouch
            return 1;
        case 0xF0:
            return status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
        default:
            return 2;
    }
}

MidiMessage Simple(MidiEventKind kind, int data1 = 0) {
    MidiMessage message;
    message.kind = kind;
    message.data1 = data1;
    return message;
}

MidiMessage RealTime(uint8_t byte) {
    switch (byte) {
        case 0xF8: return Simple(MidiEventKind::TimingClock);
        case 0xFA: return Simple(MidiEventKind::Start);
        case 0xFB: return Simple(MidiEventKind::Continue);
        case 0xFC: return Simple(MidiEventKind::Stop);
        case 0xFE: return Simple(MidiEventKind::ActiveSensing);
        case 0xFF: return Simple(MidiEventKind::Reset);
        default: return Simple(MidiEventKind::SingleByte, byte);  // F9, FD
    }
}

}  // namespace

// The minimum of 2 leaves room for F0 and F7. Reserving the full bound here means that later
// push_back calls never reallocate.
MidiParser::MidiParser(size_t maxSysExBytes) : maxSysExBytes_(std::max<size_t>(maxSysExBytes, 2)) {
    sysEx_.reserve(maxSysExBytes_);
}

void MidiParser::Reset() {
    status_ = 0;
    expected_ = 0;
    count_ = 0;
    inSysEx_ = false;
    sysExOverflow_ = false;
    sysEx_.clear();
}

MidiParser::Output MidiParser::Push(uint8_t byte) {
    // Tested before anything else so that assembly is undisturbed: in 90 3C F8 40 the clock comes
    // out first, and the note-on for note 60 still completes with velocity 64.
    if (byte >= 0xF8) return {RealTime(byte)};

    if (inSysEx_) {
        bool consumed = false;
        Output output = PushSysEx(byte, consumed);
        if (consumed) return output;
    }

    if (byte & 0x80) return PushStatus(byte);

    if (status_ == 0) return {};  // stray data byte
    data_[count_++] = byte;
    if (count_ < expected_) return {};
    MidiMessage message = Complete();
    // status_ stays in force for channel messages, so 90 3C 40 3E 40 gives two note-ons, for notes
    // 60 and 62.
    count_ = 0;
    if (status_ >= 0xF0) status_ = 0;  // system common messages leave no running status
    return {message};
}

// Sets consumed to false when a status byte other than F7 cuts the SysEx short; Push then hands
// that same byte to PushStatus.
MidiParser::Output MidiParser::PushSysEx(uint8_t byte, bool& consumed) {
    consumed = true;
    if (!(byte & 0x80)) {
        if (sysExOverflow_) return {};
        // Keep one place free for the closing F7.
        if (sysEx_.size() + 1 >= maxSysExBytes_) {
            // With a bound of 4, F0 and two data bytes are stored and the third data byte lands
            // here. The flag silences the rest of the message, so the report is made once.
            sysExOverflow_ = true;
            return {std::nullopt, true};
        }
        sysEx_.push_back(byte);
        return {};
    }
    // Worked out before the flags are reset. The F7 of an oversized message is swallowed without
    // output.
    bool complete = byte == 0xF7 && !sysExOverflow_;
    inSysEx_ = false;
    sysExOverflow_ = false;
    if (byte != 0xF7) {
        consumed = false;  // cut short: the status byte starts its own message
        sysEx_.clear();
        return {};
    }
    status_ = 0;
    if (!complete) {
        sysEx_.clear();
        return {};
    }
    sysEx_.push_back(0xF7);
    MidiMessage message;
    message.kind = MidiEventKind::SystemExclusive;
    message.bytes = std::span<const uint8_t>(sysEx_.data(), sysEx_.size());
    return {message};
}

// Resetting count_ drops a partly collected message. Channel statuses then return and wait for
// data, while system common ones are settled in the switch.
MidiParser::Output MidiParser::PushStatus(uint8_t byte) {
    status_ = byte;
    count_ = 0;
    expected_ = DataBytesOf(byte);
    if (byte < 0xF0) return {};

    switch (byte) {
        case 0xF0:
            status_ = 0;
            inSysEx_ = true;
            sysExOverflow_ = false;
            sysEx_.clear();
            sysEx_.push_back(0xF0);
            return {};
        case 0xF1:
        case 0xF2:
        case 0xF3:
            return {};
        case 0xF6:
            status_ = 0;
            return {Simple(MidiEventKind::TuneRequest)};
        case 0xF7:  // end of a SysEx that never started
            status_ = 0;
            return {};
        default:  // F4, F5
            status_ = 0;
            return {Simple(MidiEventKind::SingleByte, byte)};
    }
}

// Called by Push once expected_ data bytes are in data_.
MidiMessage MidiParser::Complete() const {
    MidiMessage message;
    message.channel = status_ & 0x0F;
    message.data1 = data_[0];
    // data_[1] may still hold a byte of an earlier message when the status takes only one.
    message.data2 = expected_ > 1 ? data_[1] : 0;
    switch (status_ & 0xF0) {
        case 0x80: message.kind = MidiEventKind::NoteOff; break;
        // A note-on with velocity 0 is a note-off in MIDI 1.0; keyboards and sequencers
        // release notes that way, mostly under running status.
        case 0x90: message.kind = message.data2 == 0 ? MidiEventKind::NoteOff : MidiEventKind::NoteOn; break;
        case 0xA0: message.kind = MidiEventKind::PolyphonicAftertouch; break;
        case 0xB0: message.kind = MidiEventKind::ControlChange; break;
        case 0xC0: message.kind = MidiEventKind::ProgramChange; break;
        case 0xD0: message.kind = MidiEventKind::ChannelAftertouch; break;
        case 0xE0:
            message.kind = MidiEventKind::PitchWheel;
            // The low 7 bits come first: data bytes 00 40 give 64 * 128 = 8192, the centre.
            message.data1 = data_[0] | (data_[1] << 7);
            message.data2 = 0;
            break;
        default:
            // F1, F2 and F3 end up here. Their low four bits are part of the status and not a
            // channel, so the value set above is cleared.
            message.channel = 0;
            message.data2 = 0;
            if (status_ == 0xF1) {
                message.kind = MidiEventKind::TimeCodeQuarterFrame;
            } else if (status_ == 0xF2) {
                message.kind = MidiEventKind::SongPositionPointer;
                // Same order as the pitch wheel: data bytes 10 01 give 16 + 128 = 144.
                message.data1 = data_[0] | (data_[1] << 7);
            } else {
                message.kind = MidiEventKind::SongSelect;
            }
            break;
    }
    return message;
}

}  // namespace clavis::midi
