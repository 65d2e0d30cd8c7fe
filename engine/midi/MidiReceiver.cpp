/*
 * Turns one MIDI event into one virtual call on the receiver. The event's kind picks the
 * operation, and its general-purpose fields become the arguments that operation takes. Nothing is
 * checked or converted on the way, so a receiver sees the values just as the event holds them. The
 * id goes by reference, so a receiver that needs it after the call has to copy it.
 */
#include "engine/midi/MidiReceiver.h"

namespace clavis::midi {

void MidiReceiver::Dispatch(const MidiEvent& e) {
    const std::string& id = e.deviceId;
    // There is no default branch: an event whose kind matches no case ends here without a call.
    switch (e.kind) {
        case MidiEventKind::NoteOff: OnNoteOff(id, e.group, e.channel, e.data1, e.data2); break;
        // The kind alone decides. A NoteOn event with channel 0, data1 60 and data2 0 arrives as
        // OnNoteOn(id, group, 0, 60, 0); it is not turned into a note off here.
        case MidiEventKind::NoteOn: OnNoteOn(id, e.group, e.channel, e.data1, e.data2); break;
        case MidiEventKind::PolyphonicAftertouch: OnPolyphonicAftertouch(id, e.group, e.channel, e.data1, e.data2); break;
        case MidiEventKind::ControlChange: OnControlChange(id, e.group, e.channel, e.data1, e.data2); break;
        case MidiEventKind::ProgramChange: OnProgramChange(id, e.group, e.channel, e.data1); break;
        case MidiEventKind::ChannelAftertouch: OnChannelAftertouch(id, e.group, e.channel, e.data1); break;
        // The 14-bit amount travels whole in data1, not split over data1 and data2; the song
        // position below does the same.
        case MidiEventKind::PitchWheel: OnPitchWheel(id, e.group, e.channel, e.data1); break;
        case MidiEventKind::SystemExclusive: OnSystemExclusive(id, e.group, e.bytes); break;
        case MidiEventKind::SystemCommonMessage: OnSystemCommonMessage(id, e.group, e.bytes); break;
        case MidiEventKind::TimeCodeQuarterFrame: OnTimeCodeQuarterFrame(id, e.group, e.data1); break;
        case MidiEventKind::SongPositionPointer: OnSongPositionPointer(id, e.group, e.data1); break;
        case MidiEventKind::SongSelect: OnSongSelect(id, e.group, e.data1); break;
        case MidiEventKind::TuneRequest: OnTuneRequest(id, e.group); break;
        case MidiEventKind::SingleByte: OnSingleByte(id, e.group, e.data1); break;
        case MidiEventKind::TimingClock: OnTimingClock(id, e.group); break;
        case MidiEventKind::Start: OnStart(id, e.group); break;
        case MidiEventKind::Continue: OnContinue(id, e.group); break;
        case MidiEventKind::Stop: OnStop(id, e.group); break;
        case MidiEventKind::ActiveSensing: OnActiveSensing(id, e.group); break;
        case MidiEventKind::Reset: OnReset(id, e.group); break;
        case MidiEventKind::CableEvents: OnCableEvents(id, e.group, e.data1, e.data2, e.data3); break;
        case MidiEventKind::MiscellaneousFunctionCodes:
            OnMiscellaneousFunctionCodes(id, e.group, e.data1, e.data2, e.data3);
            break;
        // Device events concern the device as a whole, so no group is passed on.
        case MidiEventKind::InputDeviceAttached: OnInputDeviceAttached(id); break;
        case MidiEventKind::InputDeviceDetached: OnInputDeviceDetached(id); break;
        case MidiEventKind::OutputDeviceAttached: OnOutputDeviceAttached(id); break;
        case MidiEventKind::OutputDeviceDetached: OnOutputDeviceDetached(id); break;
    }
}

}  // namespace clavis::midi
