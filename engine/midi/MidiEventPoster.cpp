#include "engine/midi/MidiEventPoster.h"

namespace clavis::midi {

MidiEventPoster::MidiEventPoster(MainThreadQueue& queue, std::weak_ptr<const Target> target)
    : queue_(&queue), target_(std::move(target)) {}

void MidiEventPoster::Post(MidiEvent event) const {
    if (!queue_) return;
    bool deviceEvent = event.kind >= MidiEventKind::InputDeviceAttached;
    auto deliver = [target = target_, event = std::move(event)] {
        if (auto live = target.lock()) (*live)(event);
    };
    // Messages are a stream from outside and may be refused when the main thread is
    // flooded (the queue counts and reports them); a device coming or going always arrives.
    if (deviceEvent)
        queue_->Post(std::move(deliver));
    else
        queue_->TryPost(std::move(deliver));
}

}  // namespace clavis::midi
