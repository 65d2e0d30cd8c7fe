#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/midi/MidiBackend.h"
#include "engine/midi/MidiDeviceInput.h"

namespace clavis::midi {

// MIDI devices through the browser's Web MIDI (navigator.requestMIDIAccess). The
// browser answers the request later (it may ask the user first), then hands each
// input's messages to the page's script, which passes their bytes here; inputs that
// come and go arrive as `statechange` events and are reported attached or detached.
// The bytes go through each device's own parser, as a desktop device's do.
//
// Threads: a page has only its main thread; the script's callbacks run on it between
// frames, and post to the main-thread queue as every backend does.
class WebMidiBackend final : public MidiBackend {
public:
    // Called when the browser refuses access, with why in a few words.
    using OnRefused = std::function<void(const std::string& reason)>;

    explicit WebMidiBackend(OnRefused onRefused, size_t maxSysExBytes = MidiParser::kDefaultMaxSysExBytes);
    ~WebMidiBackend() override;

    std::string_view Name() const override { return "Web MIDI"; }
    // An error only where the browser has no Web MIDI at all; a refusal comes later.
    Status Open(const MidiEventPoster& poster) override;
    void Close() override;

    // From the page's script (see the .cpp): an input port, numbered by the script,
    // became usable or went away, or sent bytes; or the request was refused.
    void InputAttached(int port, std::string name);
    void InputDetached(int port);
    void InputBytes(int port, std::span<const uint8_t> bytes);
    void Refused(const std::string& reason);

private:
    OnRefused onRefused_;
    size_t maxSysExBytes_;
    MidiEventPoster poster_;
    int handle_ = 0;  // the script's record of this backend; 0 while closed
    std::map<int, std::unique_ptr<MidiDeviceInput>> inputs_;
};

}  // namespace clavis::midi
