/*
 * Follows raw MIDI bytes from a virtual device through MidiManager to the components that receive
 * them. Fed bytes become events that wait in a MainThreadQueue, and RunPending then delivers them
 * to the components of registered objects. A RecordingReceiver writes each call down as text, so a
 * test registers an object, calls InitializeMidi, feeds, runs the queue and compares strings.
 * Bytes fed before InitializeMidi or after TerminateMidi are refused, which makes that order
 * matter. The remaining tests cover hex parsing, ALSA device ids and a start where neither ALSA
 * nor JACK can be reached.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/midi/MidiManager.h"
#if CLAVIS_WITH_ALSA
#include "engine/midi/backends/alsa/AlsaMidiBackend.h"
#endif
#if CLAVIS_WITH_JACK
#include "engine/midi/backends/jack/JackMidiBackend.h"
#endif
#include "tests/engine/midi/RecordingReceiver.h"

namespace clavis::midi {
namespace {

// No system backends: the virtual device only.
MidiOptions VirtualOnly() { return MidiOptions{}; }

// Bad hex text marks the test as failed but yields no bytes, so a failed result is never
// dereferenced and the caller carries on.
std::vector<uint8_t> Hex(const char* text) {
    auto bytes = VirtualMidiBackend::ParseHex(text);
    EXPECT_TRUE(bytes.Ok()) << bytes.Message();
    return bytes.Ok() ? *bytes : std::vector<uint8_t>{};
}

// GoogleTest builds a new fixture for each test, so no registration, queued event or half-read
// message carries over. InitializeMidi is left to the tests, because some check what happens
// before it.
class MidiManagerTest : public testing::Test {
protected:
    MidiManagerTest() : scene(registry), manager(queue, VirtualOnly()) {}

    // The object is registered before it has its receiver, and the receiver still gets events.
    // Registration therefore belongs to the object, and components added later count too.
    RecordingReceiver& AddReceiverObject(const char* name) {
        GameObject& object = scene.CreateObject(name);
        manager.RegisterReceiver(object);
        return object.AddComponent<RecordingReceiver>();
    }
    // True from the device means that it took the bytes, not that they made a whole message: "90
    // 3C" passes here as well. A failed ASSERT leaves only this helper, and the test goes on.
    void Feed(const char* hex, const std::string& device = "kbd") {
        ASSERT_TRUE(manager.Virtual().Feed(device, Hex(hex)));
    }

    // The order of these members matters: scene is built from registry and manager from queue.
    // Destruction runs backwards, so the manager goes first, while the queue and the scene still
    // exist.
    TypeRegistry registry;
    Scene scene;
    MainThreadQueue queue;
    MidiManager manager;
};

// The bytes are hex text for Feed, and the calls are the recorded strings in the order they must
// arrive.
struct ReceiverCase {
    const char* name;
    const char* bytes;
    std::vector<std::string> calls;
};

class MidiReceiverArguments : public MidiManagerTest, public testing::WithParamInterface<ReceiverCase> {};

TEST_P(MidiReceiverArguments, ReachTheReceiverInOrder) {
    RecordingReceiver& receiver = AddReceiverObject("Bridge");
    manager.InitializeMidi(nullptr);
    Feed(GetParam().bytes);
    queue.RunPending();
    EXPECT_EQ(receiver.calls, GetParam().calls);
}

// The low half of a status byte is the channel counted from 0, so 91 gives channel 1 and 8F
// channel 15. Values of two data bytes come low seven bits first: E2 00 40 is 0x40 * 128 + 0 =
// 8192, and 7F 7F is 127 * 128 + 127 = 16383. In "90 24 7F 24 00" the second note has no status
// byte of its own and reuses 90.
const ReceiverCase kReceiverCases[] = {
    {"NoteOn", "91 3C 64", {"NoteOn(kbd,0,1,60,100)"}},
    {"NoteOnVelocityZeroArrivesAsNoteOff", "90 24 7F 24 00", {"NoteOn(kbd,0,0,36,127)", "NoteOff(kbd,0,0,36,0)"}},
    {"NoteOff", "8F 48 40", {"NoteOff(kbd,0,15,72,64)"}},
    {"PitchWheel", "E2 7F 7F E2 00 40", {"PitchWheel(kbd,0,2,16383)", "PitchWheel(kbd,0,2,8192)"}},
    {"ChannelAftertouch", "D3 21", {"ChannelAftertouch(kbd,0,3,33)"}},
    {"PolyphonicAftertouch", "A4 3C 22", {"PolyphonicAftertouch(kbd,0,4,60,34)"}},
    {"ProgramChange", "C5 07", {"ProgramChange(kbd,0,5,7)"}},
    {"ControlChange", "B6 40 7F", {"ControlChange(kbd,0,6,64,127)"}},
    {"SystemExclusive", "F0 43 10 F7", {"SystemExclusive(kbd,0,F0 43 10 F7)"}},
    {"SingleByte", "F4 FD", {"SingleByte(kbd,0,244)", "SingleByte(kbd,0,253)"}},
    {"TimeCodeQuarterFrame", "F1 71", {"TimeCodeQuarterFrame(kbd,0,113)"}},
    {"SongSelect", "F3 09", {"SongSelect(kbd,0,9)"}},
    {"SongPositionPointer", "F2 7F 7F", {"SongPositionPointer(kbd,0,16383)"}},
    {"TuneRequest", "F6", {"TuneRequest(kbd,0)"}},
    {"RealTime", "F8 FA FB FC FE FF",
     {"TimingClock(kbd,0)", "Start(kbd,0)", "Continue(kbd,0)", "Stop(kbd,0)", "ActiveSensing(kbd,0)", "Reset(kbd,0)"}},
};
// The case's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryKind, MidiReceiverArguments, testing::ValuesIn(kReceiverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls Dispatch directly on events built by hand, with no manager or queue. The second argument
// recorded is the group: 3 where it is set, 0 for the last event, which leaves it at its default.
TEST(MidiReceiver, DispatchesEventsThatNoByteStreamProduces) {
    RecordingReceiver receiver;
    MidiEvent cable;
    cable.kind = MidiEventKind::CableEvents;
    cable.deviceId = "usb";
    cable.group = 3;
    cable.data1 = 1;
    cable.data2 = 2;
    cable.data3 = 3;
    receiver.Dispatch(cable);
    // Only the kind changes, so the same four numbers must come out under another call.
    cable.kind = MidiEventKind::MiscellaneousFunctionCodes;
    receiver.Dispatch(cable);
    MidiEvent common;
    common.kind = MidiEventKind::SystemCommonMessage;
    common.deviceId = "usb";
    common.bytes = {0xF1, 0x20};
    receiver.Dispatch(common);
    EXPECT_EQ(receiver.calls, (std::vector<std::string>{"CableEvents(usb,3,1,2,3)",
                                                        "MiscellaneousFunctionCodes(usb,3,1,2,3)",
                                                        "SystemCommonMessage(usb,0,F1 20)"}));
}

TEST_F(MidiManagerTest, EventsFromAnotherThreadReachReceiversOnlyWhenTheMainThreadRunsTheQueue) {
    RecordingReceiver& receiver = AddReceiverObject("Bridge");
    std::vector<std::thread::id> callingThreads;
    // Runs with each receiver call and notes its thread, since the recorded strings alone can't
    // tell who made the call.
    receiver.onCall = [&] { callingThreads.push_back(std::this_thread::get_id()); };
    manager.InitializeMidi(nullptr);

    std::thread device([&] {
        for (int note = 36; note <= 72; ++note) {
            uint8_t bytes[] = {0x90, static_cast<uint8_t>(note), 0x7F};
            manager.Virtual().Feed("kbd", bytes);
        }
    });
    // After the join all 37 notes (36 to 72 inclusive) have been fed. An empty call list then
    // means that feeding doesn't call receivers, not that the device thread is late.
    device.join();
    EXPECT_TRUE(receiver.calls.empty());
    EXPECT_TRUE(queue.HasPending());

    queue.RunPending();
    // Stops the test on a wrong count, because front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(receiver.calls.size(), 37u);
    EXPECT_EQ(receiver.calls.front(), "NoteOn(kbd,0,0,36,127)");
    EXPECT_EQ(receiver.calls.back(), "NoteOn(kbd,0,0,72,127)");
    for (auto id : callingThreads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(MidiManagerTest, APostedEventWakesTheMainLoopAtOnce) {
    AddReceiverObject("Bridge");
    manager.InitializeMidi(nullptr);
    std::thread device([&] {
        // The pause makes it likely that the main thread is already waiting when the event is
        // posted.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Feed("90 3C 64");
    });
    auto start = MainThreadQueue::Clock::now();
    // The 30 seconds are only the limit for a wake-up that never comes. The check below allows 20,
    // which is generous to a slow machine yet still fails if the wait ran to its end.
    bool woke = queue.WaitUntil(start + std::chrono::seconds(30));
    device.join();
    EXPECT_TRUE(woke);
    EXPECT_LT(MainThreadQueue::Clock::now() - start, std::chrono::seconds(20));
}

TEST_F(MidiManagerTest, EveryReceiverComponentOfAnObjectGetsEachEventOnce) {
    GameObject& object = scene.CreateObject("Bridge");
    auto& first = object.AddComponent<RecordingReceiver>();
    object.AddComponent<Component>();
    auto& second = object.AddComponent<RecordingReceiver>();
    manager.RegisterReceiver(object);
    // Registering twice must add nothing, or each list below would hold the note twice. The plain
    // Component between the two receivers must not stop delivery to the second.
    manager.RegisterReceiver(object);
    manager.InitializeMidi(nullptr);
    Feed("90 3C 64");
    queue.RunPending();
    EXPECT_EQ(first.calls, std::vector<std::string>{"NoteOn(kbd,0,0,60,100)"});
    EXPECT_EQ(second.calls, std::vector<std::string>{"NoteOn(kbd,0,0,60,100)"});
}

TEST_F(MidiManagerTest, DestroyedAndUnregisteredObjectsAreSkipped) {
    GameObject& doomed = scene.CreateObject("Doomed");
    doomed.AddComponent<RecordingReceiver>();
    manager.RegisterReceiver(doomed);
    GameObject& dropped = scene.CreateObject("Dropped");
    RecordingReceiver& droppedReceiver = dropped.AddComponent<RecordingReceiver>();
    manager.RegisterReceiver(dropped);
    RecordingReceiver& survivor = AddReceiverObject("Survivor");
    manager.InitializeMidi(nullptr);

    Feed("90 3C 64");  // posted while both are alive, delivered after
    // Destroy is followed by FlushDestroyed so that the object is really gone before the queue
    // runs. Its receiver can't be inspected afterwards, which is why no reference to it was kept.
    scene.Destroy(doomed);
    scene.FlushDestroyed();
    // The first note was posted while this object was still registered, yet it must not arrive.
    // Who receives an event is decided at delivery, not when it is posted.
    manager.UnregisterReceiver(dropped);
    Feed("80 3C 00");
    queue.RunPending();

    EXPECT_EQ(survivor.calls, (std::vector<std::string>{"NoteOn(kbd,0,0,60,100)", "NoteOff(kbd,0,0,60,0)"}));
    EXPECT_TRUE(droppedReceiver.calls.empty());
}

TEST_F(MidiManagerTest, ADetachedDeviceTakesNoBytesUntilAttachedAgainAndTheListFollows) {
    RecordingReceiver& receiver = AddReceiverObject("Bridge");
    manager.InitializeMidi(nullptr);
    VirtualMidiBackend& device = manager.Virtual();
    EXPECT_FALSE(manager.SystemAvailable()) << "only the virtual device";
    const uint8_t note[] = {0x90, 0x3C, 0x64};
    EXPECT_TRUE(device.Feed("never-attached", note)) << "a device need not be attached to send";
    device.Attach("kbd");
    device.Attach("pad");
    // The queue is run before each look at the list, so the test makes no claim about changes
    // showing up sooner.
    queue.RunPending();
    EXPECT_EQ(manager.InputDevices(), (std::vector<std::string>{"kbd", "pad"}));

    device.Detach("kbd");
    EXPECT_TRUE(device.IsDetached("kbd"));
    EXPECT_FALSE(device.Feed("kbd", note));
    queue.RunPending();
    EXPECT_EQ(manager.InputDevices(), (std::vector<std::string>{"pad"}));
    device.Attach("kbd");
    EXPECT_TRUE(device.Feed("kbd", note));
    queue.RunPending();
    // A device attached again goes to the end of the list rather than back to its old place.
    EXPECT_EQ(manager.InputDevices(), (std::vector<std::string>{"pad", "kbd"}));
    // The refused note left no event behind, and the one from "never-attached" carries another
    // name, so exactly one string matches.
    EXPECT_EQ(std::count(receiver.calls.begin(), receiver.calls.end(), "NoteOn(kbd,0,0,60,100)"), 1);
    manager.TerminateMidi();
    EXPECT_TRUE(manager.InputDevices().empty());
}

TEST_F(MidiManagerTest, VirtualDevicesAttachAndDetach) {
    RecordingReceiver& receiver = AddReceiverObject("Bridge");
    manager.InitializeMidi(nullptr);
    VirtualMidiBackend& device = manager.Virtual();

    device.Attach("kbd");
    device.Attach("kbd");  // already attached: no second event
    Feed("90 3C");         // unfinished when the device goes
    device.Detach("kbd");
    device.Attach("kbd");
    Feed("64");            // the partial note went with the device
    device.AttachOutput("synth");
    device.DetachOutput("synth");
    queue.RunPending();

    // Had the parser kept its state over the detach, the lone 64 would have completed 90 3C and
    // added NoteOn(kbd,0,0,60,100) here.
    EXPECT_EQ(receiver.calls, (std::vector<std::string>{"InputDeviceAttached(kbd)", "InputDeviceDetached(kbd)",
                                                        "InputDeviceAttached(kbd)", "OutputDeviceAttached(synth)",
                                                        "OutputDeviceDetached(synth)"}));
}

TEST_F(MidiManagerTest, DevicesKeepTheirOwnRunningStatusAndPartialMessages) {
    RecordingReceiver& receiver = AddReceiverObject("Bridge");
    manager.InitializeMidi(nullptr);
    Feed("90 3C", "a");
    Feed("91 40 7F 41", "b");
    Feed("64 3E 64", "a");
    Feed("7F", "b");
    queue.RunPending();
    // Events are ordered by when their last byte came. Device b finishes 91 40 7F first and keeps
    // 41 waiting; a's 64 then completes 90 3C, and 3E 64 follows in running status; b's 7F finally
    // completes 41, which is note 65. With shared state the bytes of a and b would mix.
    EXPECT_EQ(receiver.calls, (std::vector<std::string>{"NoteOn(b,0,1,64,127)", "NoteOn(a,0,0,60,100)",
                                                        "NoteOn(a,0,0,62,100)", "NoteOn(b,0,1,65,127)"}));
}

TEST_F(MidiManagerTest, InitializeCallsBackOnceDuringTheCall) {
    int completions = 0;
    manager.InitializeMidi([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(manager.IsInitialized());
    // Running the queue shows that no second completion was posted for later.
    queue.RunPending();
    EXPECT_EQ(completions, 1);
}

TEST_F(MidiManagerTest, TerminateDropsUndeliveredEventsAndCanBeRepeated) {
    RecordingReceiver& receiver = AddReceiverObject("Bridge");
    EXPECT_FALSE(manager.Virtual().Feed("kbd", Hex("90 3C 64")));  // not initialized yet

    manager.InitializeMidi(nullptr);
    manager.StartScanBluetoothLeDevices(0);
    Feed("90 3C 64");
    // The note is still queued at this point and must be dropped. The second call checks that
    // terminating twice does no harm.
    manager.TerminateMidi();
    manager.TerminateMidi();
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_FALSE(manager.Virtual().Feed("kbd", Hex("90 3E 64")));
    queue.RunPending();
    EXPECT_TRUE(receiver.calls.empty());

    // The receiver isn't registered again: registrations outlive TerminateMidi.
    manager.InitializeMidi(nullptr);
    Feed("90 40 64");
    queue.RunPending();
    EXPECT_EQ(receiver.calls, std::vector<std::string>{"NoteOn(kbd,0,0,64,100)"});
}

TEST_F(MidiManagerTest, AReceiverMayTerminateMidiWhileBeingCalled) {
    RecordingReceiver& receiver = AddReceiverObject("Bridge");
    receiver.onCall = [&] { manager.TerminateMidi(); };
    manager.InitializeMidi(nullptr);
    // Two notes in running status are both queued before delivery starts. The receiver ends MIDI
    // during the first, so the second must not arrive although it was already waiting.
    Feed("90 3C 64 3E 64");
    queue.RunPending();
    EXPECT_EQ(receiver.calls, std::vector<std::string>{"NoteOn(kbd,0,0,60,100)"});
}

TEST_F(MidiManagerTest, TheEventBeingDeliveredCarriesItsTimestamp) {
    RecordingReceiver& receiver = AddReceiverObject("Bridge");
    manager.InitializeMidi(nullptr);
    // Stays empty if the callback never runs or its ASSERT fails, since that ASSERT leaves only
    // the lambda. The check after RunPending catches both.
    std::optional<MidiEvent> seen;
    receiver.onCall = [&] {
        ASSERT_NE(manager.DeliveringEvent(), nullptr);
        // Takes a copy, because DeliveringEvent returns null again once the delivery is over.
        seen = *manager.DeliveringEvent();
    };
    auto before = std::chrono::steady_clock::now();
    Feed("90 3C 64");
    // Taken before the queue runs, so the time stamp must come from when the bytes were fed and
    // not from their delivery.
    auto after = std::chrono::steady_clock::now();
    queue.RunPending();

    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->kind, MidiEventKind::NoteOn);
    EXPECT_GE(seen->time.received, before);
    EXPECT_LE(seen->time.received, after);
    EXPECT_FALSE(seen->time.jackFrame);
    EXPECT_EQ(manager.DeliveringEvent(), nullptr);
}

TEST(MidiManager, EventsStillQueuedWhenTheManagerGoesAreDropped) {
    TypeRegistry registry;
    Scene scene(registry);
    MainThreadQueue queue;
    GameObject& object = scene.CreateObject("Bridge");
    RecordingReceiver& receiver = object.AddComponent<RecordingReceiver>();
    {
        MidiManager manager(queue, VirtualOnly());
        manager.RegisterReceiver(object);
        manager.InitializeMidi(nullptr);
        manager.Virtual().Feed("kbd", Hex("90 3C 64"));
    }
    // The posted entry outlives the manager and still counts as run, but it must do nothing with
    // the manager that is gone.
    EXPECT_EQ(queue.RunPending(), 1);
    EXPECT_TRUE(receiver.calls.empty());
}

// The two system backends of the desktop, both unreachable here.
#if CLAVIS_WITH_ALSA && CLAVIS_WITH_JACK
TEST(MidiManager, WithoutAnyMidiSystemLogsOneLineCallsBackAndServesTheVirtualDevice) {
    // With a sequencer present ALSA could open, and the test needs both systems to fail.
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
    const char* previous = std::getenv("JACK_DEFAULT_SERVER");
    // Copied because setenv may invalidate the text that getenv returned. Afterwards the old
    // pointer serves only to tell whether the variable was set.
    std::string saved = previous ? previous : "";
    // The process id makes a server name that no running JACK server is expected to have, so
    // connecting fails even on a machine that runs one.
    setenv("JACK_DEFAULT_SERVER", ("clavis-absent-" + std::to_string(getpid())).c_str(), 1);

    TypeRegistry registry;
    Scene scene(registry);
    MainThreadQueue queue;
    MidiOptions options;  // ALSA and JACK asked for
    options.backends = {[] { return std::make_unique<AlsaMidiBackend>(AlsaMidiBackend::Settings{}); },
                        [] { return std::make_unique<JackMidiBackend>(JackMidiBackend::Settings{}); }};
    MidiManager manager(queue, options);
    GameObject& object = scene.CreateObject("Bridge");
    RecordingReceiver& receiver = object.AddComponent<RecordingReceiver>();
    manager.RegisterReceiver(object);

    int completions = 0;
    // Only InitializeMidi is captured, including the Bluetooth scan started from its callback. The
    // single newline expected below means that the scan request may not log a line of its own.
    testing::internal::CaptureStderr();
    manager.InitializeMidi([&] {
        ++completions;
        manager.StartScanBluetoothLeDevices(0);
    });
    std::string log = testing::internal::GetCapturedStderr();

    // The environment belongs to the whole process, so it is put back before the checks and later
    // tests see the old value.
    if (previous) setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    else unsetenv("JACK_DEFAULT_SERVER");

    EXPECT_EQ(completions, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("no MIDI system available"), std::string::npos) << log;
    EXPECT_NE(log.find("alsa"), std::string::npos) << log;
    EXPECT_NE(log.find("jack"), std::string::npos) << log;

    manager.Virtual().Feed("kbd", Hex("90 3C 64"));
    queue.RunPending();
    EXPECT_EQ(receiver.calls, std::vector<std::string>{"NoteOn(kbd,0,0,60,100)"});
    manager.TerminateMidi();
}
#endif

// When ok is false, bytes is not looked at.
struct HexCase {
    const char* text;
    std::vector<uint8_t> bytes;
    bool ok;
};

TEST(VirtualMidiBackend, ParsesHexBytesForTheHeadlessRunner) {
    // Case doesn't matter, and spaces or commas may stand between bytes but not within one:
    // "90,3C" would be two bytes, while "9 0" is refused although it has two digits.
    const HexCase cases[] = {
        {"90 3C 7F", {0x90, 0x3C, 0x7F}, true},
        {"903c7f", {0x90, 0x3C, 0x7F}, true},
        {"90,3C,7F", {0x90, 0x3C, 0x7F}, true},
        {"", {}, true},
        {"9", {}, false},
        {"9 0", {}, false},
        {"90 3G", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = VirtualMidiBackend::ParseHex(c.text);
        EXPECT_EQ(parsed.Ok(), c.ok) << parsed.Message();
        // Only a successful result may be dereferenced. A refusal must quote the text it was
        // given.
        if (parsed.Ok()) {
            EXPECT_EQ(*parsed, c.bytes);
        }
        else EXPECT_NE(parsed.Message().find(c.text), std::string::npos);
    }
}

#if CLAVIS_WITH_ALSA
TEST(AlsaMidiBackend, DeviceIdsLeaveOutTheSequencerNumbers) {
    // Only a last word of the form digits:digits is cut off: "Port 2 128:12" keeps its 2, and
    // "1:2x" stays whole because of the x. ALSA hands out client numbers as clients connect, so an
    // id containing them could change for the same device.
    const std::pair<const char*, const char*> cases[] = {
        {"Midi Through:Midi Through Port-0 14:0", "alsa:Midi Through:Midi Through Port-0"},
        {"Keystation 49:Keystation 49 MIDI 1 24:0", "alsa:Keystation 49:Keystation 49 MIDI 1"},
        {"Widget:Port 2 128:12", "alsa:Widget:Port 2"},
        {"Widget:Port 2", "alsa:Widget:Port 2"},
        {"Widget:Cable 1:2x", "alsa:Widget:Cable 1:2x"},
    };
    for (const auto& [port, id] : cases) EXPECT_EQ(AlsaMidiBackend::DeviceIdFor(port), id) << port;
}
#endif

}  // namespace
}  // namespace clavis::midi
