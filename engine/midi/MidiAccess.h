#pragma once
#include <memory>

#include "engine/midi/MidiManager.h"
#include "engine/midi/MidiOptions.h"

namespace clavis {
class MainThreadQueue;
}

namespace clavis::midi {

// Hands out the MIDI package's one manager, made on first use on the calling (main)
// thread, whose posting context it captures then. A scene service, so there is no
// global instance.
class MidiAccess {
public:
    MidiAccess(MainThreadQueue& mainThread, MidiOptions options) : mainThread_(mainThread), options_(std::move(options)) {}

    MidiManager& Instance() {
        if (!manager_) manager_ = std::make_unique<MidiManager>(mainThread_, options_);
        return *manager_;
    }
    MidiManager* IfCreated() const { return manager_.get(); }
    MidiOptions& Options() { return options_; }

private:
    MainThreadQueue& mainThread_;
    MidiOptions options_;
    std::unique_ptr<MidiManager> manager_;
};

}  // namespace clavis::midi
