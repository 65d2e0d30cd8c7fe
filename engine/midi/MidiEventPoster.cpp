#include "engine/midi/MidiEventPoster.h"

namespace clavis::midi {

MidiEventPoster::MidiEventPoster(MainThreadQueue& queue, std::weak_ptr<const Target> target)
    : queue_(&queue), target_(std::move(target)) {}

void MidiEventPoster::Post(MidiEvent event) const {
    if (!queue_) return;
    queue_->Post([target = target_, event = std::move(event)] {
        if (auto live = target.lock()) (*live)(event);
    });
}

}  // namespace clavis::midi
