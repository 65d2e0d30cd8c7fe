/*
 * Watches the keys' samples and shows a loading overlay while a newly picked instrument is
 * incomplete. Update detects a pick by a changed clip pointer, starts a clock, and from then on
 * either ends the wait or shows the overlay once the delay has passed. Each waiting frame requests
 * the next one itself.
 */
#include "app/InstrumentLoadingScript.h"

#include <algorithm>
#include <cctype>

#include "engine/audio/scene/ClipLibrary.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "ui/popups/UniversalPopUps.h"

namespace clavis {

void InstrumentLoadingScript::Register(TypeRegistry& registry) {
    registry.Register<InstrumentLoadingScript>("InstrumentLoadingScript")
        .Field("_audioSource", &InstrumentLoadingScript::audioSources)
        .Field("delay", &InstrumentLoadingScript::delay_)
        .Field("maxWait", &InstrumentLoadingScript::maxWait_)
        .ReadOnly<bool>("showing", [](const InstrumentLoadingScript& c) { return c.showing_; });
}

// Takes the first source that still exists; its clip may be null. Update uses the pointer only to
// notice a change.
const audio::Clip* InstrumentLoadingScript::CurrentPick() const {
    for (const auto& ref : audioSources)
        if (audio::AudioSource* source = ref.Get()) return source->GetClip().get();
    return nullptr;
}

// Sources that are gone or have no clip count as ready, so an empty list is ready at once.
bool InstrumentLoadingScript::AllReady() const {
    for (const auto& ref : audioSources)
        if (audio::AudioSource* source = ref.Get())
            if (source->GetClip() && !source->GetClip()->IsReady()) return false;
    return true;
}

// A single unready clip that cannot be rendered is enough to keep the overlay away.
bool InstrumentLoadingScript::SamplesCanBeWaitedFor() const {
    auto* library = GetScene().Service<audio::ClipLibrary>();
    if (library && library->WaitsForPcm()) return false;
    for (const auto& ref : audioSources)
        if (audio::AudioSource* source = ref.Get())
            if (source->GetClip() && !source->GetClip()->IsReady() && !source->GetClip()->CanBeRendered()) return false;
    return true;
}

std::string InstrumentLoadingScript::Caption() const {
    // "Piano3/60" → "Loading Piano 3".
    const audio::Clip* clip = CurrentPick();
    // A name without a slash is used whole.
    std::string name = clip ? clip->Name().substr(0, clip->Name().find('/')) : std::string();
    std::string caption = "Loading";
    if (!name.empty()) caption += ' ';
    for (size_t i = 0; i < name.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        // Adds a space only where digits begin, so "Piano12" becomes "Piano 12".
        if (digit && i > 0 && !std::isdigit(static_cast<unsigned char>(name[i - 1]))) caption += ' ';
        caption += name[i];
    }
    return caption;
}

void InstrumentLoadingScript::Start() {
    // What the scene starts with is not a pick.
    lastPick_ = CurrentPick();
}

void InstrumentLoadingScript::Update() {
    const audio::Clip* pick = CurrentPick();
    double now = GetScene().Time().time;
    // A new pick during a wait restarts the clock, so maxWait_ counts from the latest pick.
    if (pick != lastPick_) {
        lastPick_ = pick;
        waiting_ = true;
        pickedAt_ = now;
        if (showing_) UniversalPopUps::ShowLoading(Caption());  // a new pick while one loads
    }
    if (!waiting_) return;
    bool givenUp = now - pickedAt_ >= maxWait_;
    if (givenUp && showing_) Log::Warning("instrument samples still missing after " + std::to_string(static_cast<int>(maxWait_)) + " s");
    // The overlay is hidden only if this component showed it.
    if (AllReady() || givenUp) {
        waiting_ = false;
        if (showing_) UniversalPopUps::HideLoading();
        showing_ = false;
        return;
    }
    if (!showing_ && now - pickedAt_ >= delay_ && SamplesCanBeWaitedFor()) {
        UniversalPopUps::ShowLoading(Caption());
        showing_ = true;
    }
    // The window runs frames only when something is due: ask for the moments this
    // waits for (finished samples come as posted work, which runs a frame anyway).
    double next = pickedAt_ + maxWait_;
    // A pick at 10 s with the default times asks for a frame at 10.15 s, and once the overlay
    // shows, for one at 40 s.
    if (!showing_) next = std::min(next, pickedAt_ + static_cast<double>(delay_));
    // A moment already past asks for a frame without delay.
    RequestFrame(static_cast<float>(std::max(0.0, next - now)));
}

}  // namespace clavis
