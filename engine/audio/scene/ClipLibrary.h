#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Clip.h"

namespace clavis::audio {

class InstrumentBank;

// How scene files name samples: "Piano1/60" is the bank's instrument Piano1 at MIDI
// note 60, and "bank:Piano1" in a sample array is every note of Piano1 in order.
// A scene service. Without a bank (no instrument file) every name gets a stand-in
// clip that never sounds, so the scene still loads and plays silently.
class ClipLibrary {
public:
    // waitForPcm: headless runs wait for a sample's rendering before it plays, so
    // that an offline render is the same on every run.
    ClipLibrary(InstrumentBank* bank, bool waitForPcm) : bank_(bank), waitForPcm_(waitForPcm) {}

    std::shared_ptr<Clip> Find(std::string_view name) const;
    std::vector<std::shared_ptr<Clip>> Instrument(std::string_view instrument) const;
    bool HasInstrument(std::string_view instrument) const;

    // A source is about to play `clip`: keeps its instrument in use and, in
    // headless runs, waits until the instrument is rendered.
    void BeforePlay(const Clip& clip);
    // A whole instrument was chosen.
    void Selected(std::string_view instrument);

    InstrumentBank* Bank() const { return bank_; }
    // True in headless runs: nothing waits on screen for a rendering there.
    bool WaitsForPcm() const { return waitForPcm_; }

private:
    std::shared_ptr<Clip> StandIn(const std::string& name) const;

    InstrumentBank* bank_;
    bool waitForPcm_;
    mutable std::map<std::string, std::shared_ptr<Clip>, std::less<>> standIns_;
};

}  // namespace clavis::audio
