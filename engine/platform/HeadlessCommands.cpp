/*
 * Registers script commands that act on a running scene in place of a person at the window:
 * recordings, virtual MIDI input, and pointer or control actions. A handler turns its words into
 * typed arguments, answers a malformed call with a usage error, and otherwise passes the work to
 * the recorder, the MIDI device or the UI driver and hands back a Status. The lambdas hold the
 * Runtime by reference, so it must outlive the commands. MIDI is the special case: its bytes reach
 * the scene through the main-thread queue, which the handler drains itself before it returns.
 */
#include "engine/platform/HeadlessCommands.h"

#include <algorithm>
#include <span>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/recording/Recorder.h"
#include "engine/core/Log.h"
#include "engine/midi/MidiAccess.h"
#include "engine/midi/backends/virtual/VirtualMidiBackend.h"
#include "engine/platform/HeadlessRunner.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiDriver.h"

namespace clavis {

namespace {

void AddAudioCommands(Runtime& runtime) {
    runtime.AddScriptCommand("record", [&runtime](const std::vector<std::string>& args) {
        Status done;
        if (args.size() == 2 && args[0] == "start") {
            done = runtime.Recording().StartAudio(args[1]);
        } else if (args.size() == 2 && args[0] == "midi") {
            done = runtime.Recording().StartMidi(args[1]);
        } else if (args.size() == 1 && args[0] == "stop") {
            // Stop yields a text on success, which goes to the log; on failure its Result becomes
            // a Status, so the script stops with that message.
            Result<std::string> stopped = runtime.Recording().Stop();
            if (!stopped) return stopped.AsStatus();
            Log::Info(*stopped);
        } else {
            return Status::Error("usage: record start WAVFILE | record midi MIDIFILE | record stop");
        }
        return done;
    });
}

void AddMidiCommands(Runtime& runtime) {
    runtime.AddScriptCommand("midi", [&runtime](const std::vector<std::string>& args) {
        midi::MidiManager* manager = runtime.Midi().IfCreated();
        if (!manager || !manager->IsInitialized()) {
            // Components initialize MIDI in their start-up, which runs in the first frame.
            if (runtime.GetScene().Time().frameCount == 0) return Status::Error("MIDI is not initialized yet: the scene starts in its first frame (run \"frame\" first)");
            return Status::Error("MIDI is not initialized (nothing in the scene initialized it)");
        }
        midi::VirtualMidiBackend& device = manager->Virtual();
        if (args.size() == 2 && (args[0] == "attach" || args[0] == "detach")) {
            bool done = args[0] == "attach" ? device.Attach(args[1]) : device.Detach(args[1]);
            if (!done) return Status::Error("cannot " + args[0] + " " + args[1]);
        } else if (args.size() == 1 || args.size() == 2) {
            // A single word is read as hex bytes, even attach or detach without a device. A second
            // word names the device; without it the default one is fed.
            auto bytes = midi::VirtualMidiBackend::ParseHex(args[0]);
            if (!bytes) return Status::Error(bytes.Message());
            std::string id = args.size() == 2 ? args[1] : std::string(midi::VirtualMidiBackend::kDefaultDeviceId);
            // Checked before feeding so that the message can say how to attach the device again; a
            // refusal by Feed below gives a general error.
            if (device.IsDetached(id))
                return Status::Error("the MIDI device " + id + " is detached and takes no bytes; attach it again first (midi attach " +
                                     id + ")");
            // In slices, delivering each before the next, so that a long run of bytes
            // never waits in the main-thread queue all at once (and is never refused by it).
            constexpr size_t kSlice = 3 * 1024;
            std::span<const uint8_t> all(*bytes);
            // 7000 bytes go in slices of 3072, 3072 and 856. The at == 0 test lets an empty list
            // through once, so Feed is still called and can refuse the device.
            for (size_t at = 0; at < all.size() || at == 0; at += kSlice) {
                if (!device.Feed(id, all.subspan(at, std::min(kSlice, all.size() - at)))) return Status::Error("cannot feed MIDI bytes to " + id);
                runtime.MainThread().RunPending();
                runtime.Audio().CollectGarbage();  // what the notes let go of, as a frame would
                if (all.empty()) break;
            }
        } else {
            return Status::Error("usage: midi HEXBYTES [DEVICE] | midi attach|detach DEVICE");
        }
        // The parser hands events to the main thread; deliver them now, between frames.
        for (int i = 0; i < 100 && runtime.MainThread().HasPending(); ++i) runtime.MainThread().RunPending();
        return Status();
    });
}

void AddUiCommands(Runtime& runtime) {
    using Args = std::vector<std::string>;
    runtime.AddScriptCommand("pointer", [&runtime](const Args& args) {
        float x = 0, y = 0;
        int finger = 0;
        // The numbers are parsed once the word count fits, so the indexes are in range. Without a
        // fourth word the finger stays 0, and a negative one is refused.
        if ((args.size() != 3 && args.size() != 4) || (args[0] != "down" && args[0] != "move" && args[0] != "up") ||
            !ParseScriptFloat(args[1], x) || !ParseScriptFloat(args[2], y) || (args.size() == 4 && !ParseScriptInt(args[3], finger)) || finger < 0)
            return Status::Error("usage: pointer down|move|up X Y [FINGER]");
        if (args[0] == "down") runtime.Driver().PointerDown(finger, x, y);
        if (args[0] == "move") runtime.Driver().PointerMove(finger, x, y);
        if (args[0] == "up") runtime.Driver().PointerUp(finger, x, y);
        return Status();
    });
    runtime.AddScriptCommand("tap", [&runtime](const Args& args) {
        if (args.size() != 1) return Status::Error("usage: tap OBJECT_PATH");
        return runtime.Driver().Tap(args[0]);
    });
    runtime.AddScriptCommand("link", [&runtime](const Args& args) {
        int index = 0;
        // Just the form of the number is checked here; the driver gets the index as it is, and its
        // Status becomes the command's.
        if (args.size() != 2 || !ParseScriptInt(args[1], index)) return Status::Error("usage: link OBJECT_PATH INDEX");
        return runtime.Driver().ClickLink(args[0], index);
    });
    runtime.AddScriptCommand("slider", [&runtime](const Args& args) {
        float value = 0;
        if (args.size() != 2 || !ParseScriptFloat(args[1], value)) return Status::Error("usage: slider OBJECT_PATH VALUE");
        return runtime.Driver().SetSlider(args[0], value);
    });
    runtime.AddScriptCommand("dropdown", [&runtime](const Args& args) {
        int index = 0;
        if (args.size() != 2 || !ParseScriptInt(args[1], index)) return Status::Error("usage: dropdown OBJECT_PATH INDEX");
        return runtime.Driver().ChooseDropdown(args[0], index);
    });
    runtime.AddScriptCommand("toggle", [&runtime](const Args& args) {
        if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) return Status::Error("usage: toggle OBJECT_PATH on|off");
        return runtime.Driver().SetToggle(args[0], args[1] == "on");
    });
    runtime.AddScriptCommand("type", [&runtime](const Args& args) {
        if (args.size() != 2) return Status::Error("usage: type OBJECT_PATH TEXT");
        return runtime.Driver().TypeText(args[0], args[1]);
    });
    runtime.AddScriptCommand("focus", [&runtime](const Args& args) {
        if (args.size() != 1 || args[0] != "lost") return Status::Error("usage: focus lost");
        // Keys held by an earlier "key down" are released along with cancelling the UI's events;
        // otherwise the script would have to send a "key up" for each.
        runtime.Keyboard().ReleaseAll();
        runtime.Events().CancelAll();
        return Status();
    });
    runtime.AddScriptCommand("screenshot", [&runtime](const Args& args) {
        if (args.size() != 1) return Status::Error("usage: screenshot FILE");
        auto renderer = runtime.HeadlessRenderer();
        // Getting the renderer can fail, so the Result is tested before the pointer inside it is
        // used.
        if (!renderer) return renderer.AsStatus();
        return (*renderer)->Screenshot(args[0]);
    });
}

}  // namespace

void AddHeadlessCommands(Runtime& runtime) {
    AddAudioCommands(runtime);
    AddMidiCommands(runtime);
    AddUiCommands(runtime);
}

}  // namespace clavis
