#pragma once
#include <functional>
#include <memory>

#include "engine/core/MainThreadQueue.h"
#include "engine/midi/MidiEvent.h"

namespace clavis::midi {

// How backends hand events to the main thread. Post may be called from any thread
// except an audio callback (it locks and allocates). The event reaches the target
// when the main thread runs its queue; if the target has gone by then (MIDI was
// terminated), the event is dropped. Messages are refused while the main-thread
// queue is full (see MainThreadQueue::TryPost); device events never are. Copies
// post to the same target.
class MidiEventPoster {
public:
    using Target = std::function<void(const MidiEvent&)>;

    MidiEventPoster() = default;  // posts nowhere
    MidiEventPoster(MainThreadQueue& queue, std::weak_ptr<const Target> target);

    void Post(MidiEvent event) const;

private:
    MainThreadQueue* queue_ = nullptr;
    std::weak_ptr<const Target> target_;
};

}  // namespace clavis::midi
