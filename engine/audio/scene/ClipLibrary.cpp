#include "engine/audio/scene/ClipLibrary.h"

#include <charconv>
#include <chrono>

#include "engine/audio/bank/InstrumentBank.h"
#include "engine/core/Log.h"

namespace clavis::audio {

namespace {
std::string_view InstrumentOf(std::string_view clipName) { return clipName.substr(0, clipName.find('/')); }
}  // namespace

std::shared_ptr<Clip> ClipLibrary::StandIn(const std::string& name) const {
    auto& clip = standIns_[name];
    if (!clip) clip = std::make_shared<Clip>(name);
    return clip;
}

std::shared_ptr<Clip> ClipLibrary::Find(std::string_view name) const {
    if (!bank_) return name.find('/') == std::string_view::npos ? nullptr : StandIn(std::string(name));
    size_t slash = name.find('/');
    if (slash == std::string_view::npos) return nullptr;
    int note = 0;
    std::string_view number = name.substr(slash + 1);
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), note);
    if (error != std::errc() || end != number.data() + number.size()) return nullptr;
    return bank_->GetClip(name.substr(0, slash), note);
}

std::vector<std::shared_ptr<Clip>> ClipLibrary::Instrument(std::string_view instrument) const {
    if (!bank_) {
        std::vector<std::shared_ptr<Clip>> clips;
        for (int note = 36; note <= 72; ++note) clips.push_back(StandIn(std::string(instrument) + "/" + std::to_string(note)));
        return clips;
    }
    return bank_->Clips(instrument);
}

bool ClipLibrary::HasInstrument(std::string_view instrument) const { return !bank_ || !bank_->Clips(instrument).empty(); }

void ClipLibrary::BeforePlay(const Clip& clip) {
    if (!bank_ || !waitForPcm_ || clip.IsReady()) return;
    Status ready = bank_->WaitUntilReady(InstrumentOf(clip.Name()), std::chrono::seconds(60));
    if (!ready) Log::Warning("sample " + clip.Name() + " is not available: " + ready.Message());
}

void ClipLibrary::Selected(std::string_view instrument) {
    if (bank_) bank_->Request(instrument);
}

}  // namespace clavis::audio
