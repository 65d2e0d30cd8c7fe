#pragma once
#include "engine/audio/Command.h"

namespace clavis::audio {

// Where mixers send their parameter changes (the engine's command queue). Main thread.
class CommandSink {
public:
    virtual ~CommandSink() = default;
    virtual void Send(const Command& command) = 0;
};

}  // namespace clavis::audio
