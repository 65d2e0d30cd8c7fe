/*
 * Turns fed bytes into MIDI events through one parser per device id, made when that id first sends
 * bytes and given the poster from Open. Attachment is tracked apart from parsing: an id may feed
 * without ever being attached, but a detached one is refused until Attach. One mutex guards all
 * this state, and Close empties it, so nothing carries over to the next Open. ParseHex uses no
 * state and takes no lock.
 */
#include "engine/midi/backends/virtual/VirtualMidiBackend.h"

#include <cctype>

namespace clavis::midi {

VirtualMidiBackend::VirtualMidiBackend(size_t maxSysExBytes) : maxSysExBytes_(maxSysExBytes) {}

Status VirtualMidiBackend::Open(const MidiEventPoster& poster) {
    std::lock_guard lock(mutex_);
    poster_ = poster;
    open_ = true;
    return {};
}

void VirtualMidiBackend::Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    poster_ = {};
    // These parsers were built with the poster of the Open now ending. Dropping them makes the
    // first Feed after a reopen build new ones with the new poster. Attached devices vanish here
    // without a detached event.
    inputs_.clear();
    attachedInputs_.clear();
    detachedInputs_.clear();
    attachedOutputs_.clear();
}

bool VirtualMidiBackend::IsDetached(const std::string& deviceId) const {
    std::lock_guard lock(mutex_);
    return detachedInputs_.count(deviceId) > 0;
}

bool VirtualMidiBackend::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool VirtualMidiBackend::Feed(const std::string& deviceId, std::span<const uint8_t> bytes) {
    // Taken before the lock, so waiting for another thread does not make the event look later than
    // it was. There is no JACK frame to give.
    MidiTimestamp time{std::chrono::steady_clock::now(), std::nullopt};
    // Held across the parse so that two threads feeding one device keep their bytes apart.
    std::lock_guard lock(mutex_);
    if (!open_ || detachedInputs_.count(deviceId)) return false;
    auto& input = inputs_[deviceId];
    // The lookup above inserts a null pointer for a new id; it is filled here.
    if (!input) input = std::make_unique<MidiDeviceInput>(deviceId, 0, poster_, maxSysExBytes_);
    input->Push(bytes, time);
    return true;
}

bool VirtualMidiBackend::Attach(const std::string& deviceId) {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    detachedInputs_.erase(deviceId);
    // Only a first insertion posts. Posting under the lock keeps the events in the order of the
    // state changes.
    if (attachedInputs_.insert(deviceId).second)
        poster_.Post(MidiEvent::DeviceEvent(MidiEventKind::InputDeviceAttached, deviceId));
    return true;
}

bool VirtualMidiBackend::Detach(const std::string& deviceId) {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    inputs_.erase(deviceId);
    // Done even for an id that was never attached: it posts no event, yet its bytes are refused
    // from now on.
    detachedInputs_.insert(deviceId);
    if (attachedInputs_.erase(deviceId))
        poster_.Post(MidiEvent::DeviceEvent(MidiEventKind::InputDeviceDetached, deviceId));
    return true;
}

bool VirtualMidiBackend::AttachOutput(const std::string& deviceId) {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    if (attachedOutputs_.insert(deviceId).second)
        poster_.Post(MidiEvent::DeviceEvent(MidiEventKind::OutputDeviceAttached, deviceId));
    return true;
}

bool VirtualMidiBackend::DetachOutput(const std::string& deviceId) {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    if (attachedOutputs_.erase(deviceId))
        poster_.Post(MidiEvent::DeviceEvent(MidiEventKind::OutputDeviceDetached, deviceId));
    return true;
}

Result<std::vector<uint8_t>> VirtualMidiBackend::ParseHex(std::string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // The first digit of a pair, or -1 when none is waiting. In "3C", 3 waits here until C
    // completes 3 * 16 + 12 = 60.
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == ',' || c == '\t') {
            // Separators may stand only between whole bytes: "90 3C" passes, "9 0" fails here.
            // Empty text gives an empty list, not an error.
            if (high >= 0) return Result<std::vector<uint8_t>>::Error(
                "MIDI bytes \"" + std::string(text) + "\": a byte needs two hex digits");
            continue;
        }
        // The cast matters: a negative char passed to isxdigit is undefined behaviour.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return Result<std::vector<uint8_t>>::Error("MIDI bytes \"" + std::string(text) + "\": '" +
                                                       std::string(1, c) + "' is not a hex digit");
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        return Result<std::vector<uint8_t>>::Error("MIDI bytes \"" + std::string(text) +
                                                   "\": an odd number of hex digits");
    return bytes;
}

}  // namespace clavis::midi
