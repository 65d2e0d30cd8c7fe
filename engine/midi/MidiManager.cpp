/*
 * Opens the MIDI backends offered by the options and turns the events they post into calls on
 * scene components. InitializeMidi creates the target behind each poster, so an event goes from a
 * backend through the main-thread queue to Deliver, which updates the device list before calling
 * receivers. backends_ and madeBy_ run in parallel, and reopening relies on that pairing. A scan
 * or a reopen has no effect until InitializeMidi has run, while receivers can register at any time
 * and stay registered across TerminateMidi.
 */
#include "engine/midi/MidiManager.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/midi/MidiReceiver.h"
#include "engine/core/ThreadRules.h"

namespace clavis::midi {

// The size comes from options_, as the parameter has been moved from; this relies on options_
// being declared before virtual_.
MidiManager::MidiManager(MainThreadQueue& mainThread, MidiOptions options)
    : mainThread_(mainThread), options_(std::move(options)), virtual_(options_.maxSysExBytes) {}

MidiManager::~MidiManager() { TerminateMidi(); }

void MidiManager::RegisterReceiver(GameObject& object) {
    CLAVIS_EXPECT_OWNER(owner_);
    for (const auto& ref : receivers_)
        if (ref.Get() == &object) return;
    receivers_.push_back(object.Handle());
}

void MidiManager::UnregisterReceiver(GameObject& object) {
    CLAVIS_EXPECT_OWNER(owner_);
    // An object removed during a delivery still gets the current event, because Deliver walks a
    // copy of the list.
    std::erase_if(receivers_, [&](const Ref<GameObject>& ref) { return ref.Get() == &object; });
}

void MidiManager::InitializeMidi(std::function<void()> onComplete) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (initialized_) {
        Log::Debug("MIDI: already initialized");
        if (onComplete) onComplete();
        return;
    }
    target_ = std::make_shared<const MidiEventPoster::Target>([this](const MidiEvent& event) { Deliver(event); });
    MidiEventPoster poster(mainThread_, target_);

    // Each backend keeps its factory's index, since empty factories, null results and failed opens
    // leave gaps. With three factories where the first is empty and the second's backend fails to
    // open, backends_ holds one entry and madeBy_ holds 2.
    std::vector<std::pair<size_t, std::unique_ptr<MidiBackend>>> candidates;
    for (size_t i = 0; i < options_.backends.size(); ++i)
        if (auto backend = options_.backends[i] ? options_.backends[i]() : nullptr) candidates.emplace_back(i, std::move(backend));

    std::string serving;
    std::string missing;
    for (auto& [factory, backend] : candidates) {
        Status status = backend->Open(poster);
        std::string name(backend->Name());
        if (status) {
            serving += (serving.empty() ? "" : ", ") + name;
            backends_.push_back(std::move(backend));
            madeBy_.push_back(factory);
        } else {
            missing += (missing.empty() ? "" : "; ") + name + ": " + status.Message();
        }
    }
    if (options_.virtualDevice) {
        if (Status opened = virtual_.Open(poster); !opened) Log::Warning("MIDI: the virtual device: " + opened.Message());
    }
    // Set before the callbacks below, so onNoSystem and onComplete may already start a scan.
    initialized_ = true;

    if (!candidates.empty() && backends_.empty()) {
        Log::Warning("MIDI: no MIDI system available (" + missing +
                     "); external MIDI devices cannot play until one is running and MIDI is started again");
        if (options_.onNoSystem) options_.onNoSystem(missing);
    }
    else if (!serving.empty())
        Log::Info("MIDI: listening through " + serving + (missing.empty() ? "" : " (not available: " + missing + ")"));

    if (onComplete) onComplete();
}

void MidiManager::StartScanBluetoothLeDevices(int timeoutMs) {
    if (!initialized_) {
        Log::Debug("MIDI: device scan asked for before MIDI was initialized; ignored");
        return;
    }
    // A negative timeout becomes 0, a watch without end. The value is kept so that a reopened
    // backend can resume such a watch.
    watch_ = std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (auto& backend : backends_) backend->WatchForNewDevices(*watch_);
}

void MidiManager::CloseBackendsOnSoundDevice() {
    CLAVIS_EXPECT_OWNER(owner_);
    // Closed backends stay in the list, so ReopenBackendsOnSoundDevice can find them and their
    // factories.
    for (auto& backend : backends_)
        if (backend->RidesOnSoundDevice()) backend->Close();
}

void MidiManager::ReopenBackendsOnSoundDevice() {
    CLAVIS_EXPECT_OWNER(owner_);
    if (!initialized_) return;
    for (size_t i = 0; i < backends_.size(); ++i) {
        if (!backends_[i]->RidesOnSoundDevice()) continue;
        // The old one first: it lets go of what the new one takes (the client's hooks).
        backends_[i]->Close();
        std::unique_ptr<MidiBackend> again = options_.backends[madeBy_[i]]();
        std::string name(backends_[i]->Name());
        if (!again) continue;
        if (Status opened = again->Open(MidiEventPoster(mainThread_, target_)); !opened) {
            Log::Warning("MIDI (" + name + "): cannot open the MIDI input again: " + opened.Message());
            continue;  // the closed one stays in its place, and is tried again next time
        }
        // A watch with an end is not renewed: only one that lasts until TerminateMidi.
        if (watch_ && watch_->count() == 0) again->WatchForNewDevices(*watch_);
        // Replacing in place keeps index i matched with madeBy_[i].
        backends_[i] = std::move(again);
        Log::Info("MIDI (" + name + "): the MIDI input is back");
    }
}

void MidiManager::TerminateMidi() {
    CLAVIS_EXPECT_OWNER(owner_);
    if (!initialized_) return;
    for (auto it = backends_.rbegin(); it != backends_.rend(); ++it) (*it)->Close();
    backends_.clear();
    madeBy_.clear();
    virtual_.Close();
    // Queued events die with the target, detach reports among them, so the device list is cleared
    // by hand.
    target_.reset();
    inputDevices_.clear();
    initialized_ = false;
    watch_.reset();
}

void MidiManager::Deliver(const MidiEvent& event) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (event.kind == MidiEventKind::InputDeviceAttached &&
        std::find(inputDevices_.begin(), inputDevices_.end(), event.deviceId) == inputDevices_.end())
        inputDevices_.push_back(event.deviceId);
    if (event.kind == MidiEventKind::InputDeviceDetached) std::erase(inputDevices_, event.deviceId);
    // A receiver may register, unregister or terminate while it is called.
    std::vector<Ref<GameObject>> receivers = receivers_;
    // Saved and restored so that a delivery nested inside a receiver's call leaves the outer event
    // current afterwards.
    const MidiEvent* outer = delivering_;
    delivering_ = &event;
    for (const auto& ref : receivers) {
        GameObject* object = ref.Get();
        // Checked at each turn, as an earlier receiver may have destroyed this object during the
        // same event.
        if (!object || object->IsDestroyed()) continue;
        for (MidiReceiver* receiver : object->GetComponents<MidiReceiver>()) receiver->Dispatch(event);
    }
    delivering_ = outer;
    std::erase_if(receivers_, [](const Ref<GameObject>& ref) { return !ref; });
}

}  // namespace clavis::midi
