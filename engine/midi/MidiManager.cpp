#include "engine/midi/MidiManager.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/midi/MidiReceiver.h"
#include "engine/midi/backends/alsa/AlsaMidiBackend.h"
#include "engine/midi/backends/jack/JackMidiBackend.h"

namespace clavis::midi {

MidiManager::MidiManager(MainThreadQueue& mainThread, MidiOptions options)
    : mainThread_(mainThread), options_(std::move(options)), virtual_(options_.maxSysExBytes) {}

MidiManager::~MidiManager() { TerminateMidi(); }

void MidiManager::RegisterReceiver(GameObject& object) {
    for (const auto& ref : receivers_)
        if (ref.Get() == &object) return;
    receivers_.push_back(object.Handle());
}

void MidiManager::UnregisterReceiver(GameObject& object) {
    std::erase_if(receivers_, [&](const Ref<GameObject>& ref) { return ref.Get() == &object; });
}

void MidiManager::InitializeMidi(std::function<void()> onComplete) {
    if (initialized_) {
        Log::Debug("MIDI: already initialized");
        if (onComplete) onComplete();
        return;
    }
    target_ = std::make_shared<const MidiEventPoster::Target>([this](const MidiEvent& event) { Deliver(event); });
    MidiEventPoster poster(mainThread_, target_);

    std::vector<std::unique_ptr<MidiBackend>> candidates;
    if (options_.alsa)
        candidates.push_back(std::make_unique<AlsaMidiBackend>(AlsaMidiBackend::Settings{
            options_.alsaClientName, options_.alsaVirtualPortName, options_.hotPlugInterval, options_.maxSysExBytes}));
    if (options_.jack) candidates.push_back(MakeJack());

    std::string serving;
    std::string missing;
    for (auto& backend : candidates) {
        Status status = backend->Open(poster);
        std::string name(backend->Name());
        if (status) {
            serving += (serving.empty() ? "" : ", ") + name;
            backends_.push_back(std::move(backend));
        } else {
            missing += (missing.empty() ? "" : "; ") + name + ": " + status.Message();
        }
    }
    if (options_.virtualDevice) virtual_.Open(poster);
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

std::unique_ptr<MidiBackend> MidiManager::MakeJack() const {
    return std::make_unique<JackMidiBackend>(JackMidiBackend::Settings{
        options_.jackClientName, options_.jackPortName, options_.jackShare, options_.jackListener, options_.maxSysExBytes});
}

void MidiManager::StartScanBluetoothLeDevices(int timeoutMs) {
    if (!initialized_) {
        Log::Debug("MIDI: device scan asked for before MIDI was initialized; ignored");
        return;
    }
    watch_ = std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (auto& backend : backends_) backend->WatchForNewDevices(*watch_);
}

void MidiManager::ReopenJack(JackClientShare share) {
    options_.jackShare = std::move(share);
    if (!initialized_ || !options_.jack) return;
    // The old input first: it lets go of the hooks that the new one installs.
    std::erase_if(backends_, [](const std::unique_ptr<MidiBackend>& backend) {
        if (backend->Name() != "jack") return false;
        backend->Close();
        return true;
    });
    std::unique_ptr<MidiBackend> jack = MakeJack();
    if (Status opened = jack->Open(MidiEventPoster(mainThread_, target_)); !opened) {
        Log::Warning("MIDI (JACK): cannot open the MIDI input again: " + opened.Message());
        return;
    }
    // A watch with an end is not renewed: only one that lasts until TerminateMidi.
    if (watch_ && watch_->count() == 0) jack->WatchForNewDevices(*watch_);
    backends_.push_back(std::move(jack));
    Log::Info("MIDI (JACK): the MIDI input is back");
}

void MidiManager::TerminateMidi() {
    if (!initialized_) return;
    for (auto it = backends_.rbegin(); it != backends_.rend(); ++it) (*it)->Close();
    backends_.clear();
    virtual_.Close();
    target_.reset();
    inputDevices_.clear();
    initialized_ = false;
    watch_.reset();
}

void MidiManager::Deliver(const MidiEvent& event) {
    if (event.kind == MidiEventKind::InputDeviceAttached &&
        std::find(inputDevices_.begin(), inputDevices_.end(), event.deviceId) == inputDevices_.end())
        inputDevices_.push_back(event.deviceId);
    if (event.kind == MidiEventKind::InputDeviceDetached) std::erase(inputDevices_, event.deviceId);
    // A receiver may register, unregister or terminate while it is called.
    std::vector<Ref<GameObject>> receivers = receivers_;
    const MidiEvent* outer = delivering_;
    delivering_ = &event;
    for (const auto& ref : receivers) {
        GameObject* object = ref.Get();
        if (!object || object->IsDestroyed()) continue;
        for (MidiReceiver* receiver : object->GetComponents<MidiReceiver>()) receiver->Dispatch(event);
    }
    delivering_ = outer;
    std::erase_if(receivers_, [](const Ref<GameObject>& ref) { return !ref; });
}

}  // namespace clavis::midi
