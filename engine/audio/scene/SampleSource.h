#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace clavis::audio {

class Clip;

// Where the instruments' notes come from: clips named "<instrument>/<note>" whose
// PCM a source fills in, on its own schedule, when asked. The InstrumentBank renders
// them from SoundFonts; a SamplePack reads them from files rendered beforehand.
// Main thread only, unless a method says otherwise.
class SampleSource {
public:
    virtual ~SampleSource() = default;

    // The instrument played first (its readiness lets the loops start); "" when none.
    virtual std::string_view FirstInstrument() const = 0;
    // Null / empty for an unknown instrument or a note outside the range.
    virtual std::shared_ptr<Clip> GetClip(std::string_view instrument, int note) const = 0;
    virtual const std::vector<std::shared_ptr<Clip>>& Clips(std::string_view instrument) const = 0;
    // Marks the instrument as in use and fills whatever of it is not filled first.
    virtual void Request(std::string_view instrument) = 0;
    virtual bool IsReady(std::string_view instrument) const = 0;  // every clip has PCM
    // Requests the instrument and installs PCM until it is ready, failed, or the timeout passes.
    virtual Status WaitUntilReady(std::string_view instrument, std::chrono::milliseconds timeout) = 0;
    // Once a frame: installs finished PCM. Returns the number of clips filled.
    virtual int Poll() = 0;
    // Held by whoever else loads SoundFonts in this process (the loops' renderer);
    // null when the source loads none.
    virtual std::mutex* SoundFontLock() { return nullptr; }
};

}  // namespace clavis::audio
