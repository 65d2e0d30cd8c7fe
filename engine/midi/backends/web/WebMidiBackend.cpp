/*
 * Bridges the browser's Web MIDI to one MidiDeviceInput per input port. Open starts an
 * asynchronous access request in the page's script and returns at once; the script later calls the
 * exported C functions at the end, which forward to the backend's methods. Script and backend
 * agree on a handle for the session and a number for each port. Before using the backend pointer,
 * the script's callbacks check that the handle's record is still open, so Close has to retire the
 * record before the backend goes away.
 */
#include "engine/midi/backends/web/WebMidiBackend.h"

#include <emscripten.h>

#include <chrono>

namespace clavis::midi {

namespace {

// Only tests that the function exists; it requests nothing, so the user sees no prompt.
EM_JS(int, clavis_webmidi_available, (), { return typeof navigator.requestMIDIAccess === "function" ? 1 : 0; });

// Asks for access and keeps a record (under the returned handle) of the inputs it
// serves. Each input gets a port number for its life on the page, and a device name
// no other input has now. A closed record takes no more callbacks.
EM_JS(int, clavis_webmidi_open, (void* backend), {
    var records = Module.clavisMidi || (Module.clavisMidi = { next: 1, open: {} });
    var handle = records.next++;
    var record = { backend: backend, ports: new Map(), nextPort: 1, access: null };
    records.open[handle] = record;
    var live = function() { return records.open[handle] === record; };
    var text = function(value) {
        // lengthBytesUTF8 leaves out the terminating zero, hence the extra byte: "é" takes 2 bytes
        // and gets 3. The caller frees the result.
        var size = lengthBytesUTF8(value) + 1;
        var out = _malloc(size);
        stringToUTF8(value, out, size);
        return out;
    };
    var attach = function(input) {
        // An input can turn up both in the first listing and in a later state change, for instance
        // when setting its handler opens it; the has() test keeps it from being attached twice.
        if (input.type !== "input" || input.state !== "connected" || record.ports.has(input.id)) return;
        var taken = new Set(Array.from(record.ports.values(), function(p) { return p.name; }));
        var name = input.name || input.id || "MIDI input";
        // The name becomes the device id, so two inputs must not share one: a second "Piano"
        // becomes "Piano 2", a third "Piano 3".
        for (var n = 2; taken.has(name); ++n) name = (input.name || "MIDI input") + " " + n;
        var port = { number: record.nextPort++, name: name, input: input };
        record.ports.set(input.id, port);
        var named = text(name);
        _clavis_webmidi_attached(backend, port.number, named);
        _free(named);
        input.onmidimessage = function(event) {
            // Ignores a message that arrives after a close, or through the handler of an earlier
            // attachment of the same input.
            if (!live() || record.ports.get(input.id) !== port) return;
            var data = event.data;
            if (!data || !data.length) return;
            // C++ can read only the module's own memory, so the bytes are copied there. HEAPU8 is
            // used after _malloc because growing the memory replaces that view.
            var bytes = _malloc(data.length);
            HEAPU8.set(data, bytes);
            _clavis_webmidi_bytes(backend, port.number, bytes, data.length);
            _free(bytes);
        };
    };
    var detach = function(input) {
        var port = record.ports.get(input.id);
        if (!port) return;
        record.ports.delete(input.id);
        port.input.onmidimessage = null;
        _clavis_webmidi_detached(backend, port.number);
    };
    navigator.requestMIDIAccess({ sysex: false }).then(function(access) {
        // The user may answer long after Close. Handles are not reused, so an old request cannot
        // pass for a newer session's.
        if (!live()) return;
        record.access = access;
        access.inputs.forEach(attach);
        access.onstatechange = function(event) {
            if (!live() || !event.port || event.port.type !== "input") return;
            if (event.port.state === "connected") attach(event.port);
            else detach(event.port);
        };
    }, function(error) {
        if (!live()) return;
        var reason = text(error && error.name === "SecurityError" || error && error.name === "NotAllowedError"
                          ? "the browser was not allowed to use MIDI devices"
                          : "the browser cannot reach MIDI devices" + (error && error.message ? " (" + error.message + ")" : ""));
        _clavis_webmidi_refused(backend, reason);
        _free(reason);
    });
    return handle;
});

EM_JS(void, clavis_webmidi_close, (int handle), {
    var records = Module.clavisMidi;
    var record = records && records.open[handle];
    if (!record) return;
    delete records.open[handle];
    record.ports.forEach(function(port) { port.input.onmidimessage = null; });
    if (record.access) record.access.onstatechange = null;
});

}  // namespace

WebMidiBackend::WebMidiBackend(OnRefused onRefused, size_t maxSysExBytes)
    : onRefused_(std::move(onRefused)), maxSysExBytes_(maxSysExBytes) {}

WebMidiBackend::~WebMidiBackend() { Close(); }

// Success means only that the request was made. poster_ is set first because each input is built
// with it. Promise callbacks run after the current call has returned to the browser, so handle_ is
// set before InputAttached tests it. A repeated Open keeps the first poster.
Status WebMidiBackend::Open(const MidiEventPoster& poster) {
    if (handle_) return {};
    if (!clavis_webmidi_available()) return Status::Error("this browser has no Web MIDI");
    poster_ = poster;
    handle_ = clavis_webmidi_open(this);
    return {};
}

void WebMidiBackend::Close() {
    if (!handle_) return;
    // The script is silenced before inputs_ is cleared. Handles start at 1, which leaves 0 free to
    // mean closed.
    clavis_webmidi_close(handle_);
    handle_ = 0;
    // No detached events: MIDI as a whole is going away.
    inputs_.clear();
    poster_ = {};
}

void WebMidiBackend::InputAttached(int port, std::string name) {
    // A port number already in use keeps its input and parser state.
    if (!handle_ || inputs_.count(port)) return;
    auto& input = inputs_[port];
    input = std::make_unique<MidiDeviceInput>(std::move(name), 0, poster_, maxSysExBytes_);
    input->PostDeviceEvent(MidiEventKind::InputDeviceAttached);
}

void WebMidiBackend::InputDetached(int port) {
    auto found = inputs_.find(port);
    if (found == inputs_.end()) return;
    // Its partial message and running status go with it.
    found->second->PostDeviceEvent(MidiEventKind::InputDeviceDetached);
    inputs_.erase(found);
}

void WebMidiBackend::InputBytes(int port, std::span<const uint8_t> bytes) {
    auto found = inputs_.find(port);
    if (found == inputs_.end()) return;
    // Stamped with the time of this call; there is no JACK frame to give.
    found->second->Push(bytes, MidiTimestamp{std::chrono::steady_clock::now(), std::nullopt});
}

void WebMidiBackend::Refused(const std::string& reason) {
    if (onRefused_) onRefused_(reason);
}

}  // namespace clavis::midi

// The page's script calls these with the backend it was handed at Open; it calls
// none once the backend closed.
extern "C" {
// KEEPALIVE stops the linker from dropping functions that only the script calls, and extern "C"
// keeps their names as the script spells them. The name is copied into a std::string here, so the
// script can free its buffer afterwards.
EMSCRIPTEN_KEEPALIVE void clavis_webmidi_attached(clavis::midi::WebMidiBackend* backend, int port, const char* name) {
    backend->InputAttached(port, name);
}
EMSCRIPTEN_KEEPALIVE void clavis_webmidi_detached(clavis::midi::WebMidiBackend* backend, int port) {
    backend->InputDetached(port);
}
EMSCRIPTEN_KEEPALIVE void clavis_webmidi_bytes(clavis::midi::WebMidiBackend* backend, int port, const uint8_t* bytes, int size) {
    // The span is good only until this call returns, as the script then frees the bytes.
    backend->InputBytes(port, std::span<const uint8_t>(bytes, static_cast<size_t>(size)));
}
EMSCRIPTEN_KEEPALIVE void clavis_webmidi_refused(clavis::midi::WebMidiBackend* backend, const char* reason) {
    backend->Refused(reason);
}
}
