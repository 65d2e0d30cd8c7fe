#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"
#include "engine/midi/MidiBackend.h"
#include "engine/midi/MidiDeviceInput.h"

namespace clavis::midi {

// A MIDI device made of raw bytes: what the headless runner and tests play with.
// Bytes go through the same parser and main-thread delivery as a real device's.
// Every call may come from any thread; while the backend is closed (MIDI not
// initialized) they do nothing and return false.
class VirtualMidiBackend : public MidiBackend {
public:
    static constexpr const char* kDefaultDeviceId = "virtual";

    explicit VirtualMidiBackend(size_t maxSysExBytes = MidiParser::kDefaultMaxSysExBytes);

    std::string_view Name() const override { return "virtual"; }
    Status Open(const MidiEventPoster& poster) override;
    void Close() override;
    bool IsOpen() const;

    // Bytes from the device `deviceId`, parsed at once on the calling thread. A
    // device need not be attached to send; each id has its own parser state. A
    // device that was detached takes no bytes (false) until it is attached again.
    bool Feed(const std::string& deviceId, std::span<const uint8_t> bytes);
    bool IsDetached(const std::string& deviceId) const;

    // Input device attached / detached. Each posts its event only when the state
    // changes; Detach also drops the device's partial message and running status.
    bool Attach(const std::string& deviceId);
    bool Detach(const std::string& deviceId);
    bool AttachOutput(const std::string& deviceId);
    bool DetachOutput(const std::string& deviceId);

    // "90 3C 7F", "903c7f" or "90,3C,7F" into bytes; an error names the bad text.
    static Result<std::vector<uint8_t>> ParseHex(std::string_view text);

private:
    size_t maxSysExBytes_;
    mutable std::mutex mutex_;
    bool open_ = false;
    MidiEventPoster poster_;
    std::map<std::string, std::unique_ptr<MidiDeviceInput>> inputs_;
    std::set<std::string> attachedInputs_;
    std::set<std::string> detachedInputs_;  // detached and not attached since
    std::set<std::string> attachedOutputs_;
};

}  // namespace clavis::midi
