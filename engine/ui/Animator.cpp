/*
 * Runs one clip at a time by writing interpolated values into the target objects. SetTrigger and
 * Trigger both end in Start, which notes a starting value for each track and applies the first
 * step; Update then adds the frame time and applies the next one. Frames are requested one by one,
 * so the clip keeps moving only because Start and Update call RequestFrame until it has ended.
 */
#include "engine/ui/Animator.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace clavis {

void Animator::Register(TypeRegistry& registry) {
    registry.Register<Animator>("Animator")
        .Field("clips", &Animator::clips_)
        .Field("state", &Animator::state_)
        .Operation("Trigger", &Animator::Trigger);
}

// When two clips share a name, the first one starts. An unknown name leaves a running clip alone.
bool Animator::SetTrigger(std::string_view name) {
    for (size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i].name == name) {
            Start(i);
            return true;
        }
    return false;
}

void Animator::Trigger(int clipIndex) {
    if (clipIndex < 0 || static_cast<size_t>(clipIndex) >= clips_.size()) {
        Log::Warning(Owner().Path() + ": Animator has no clip " + std::to_string(clipIndex));
        return;
    }
    Start(static_cast<size_t>(clipIndex));
}

namespace {
GameObject* TargetOf(GameObject& owner, const std::string& path) { return path.empty() ? &owner : owner.FindChild(path); }
}  // namespace

// With no target or component to read from, the result is track.to, so both ends are equal and the
// track stands still.
std::array<float, 4> Animator::CurrentValue(const AnimationTrack& track) const {
    GameObject* target = TargetOf(Owner(), track.target);
    if (!target) return track.to;
    if (track.property == AnimatedProperty::Color) {
        if (auto* graphic = target->GetComponent<Graphic>()) {
            Color c = graphic->GetColor();
            return {c.r, c.g, c.b, c.a};
        }
        return track.to;
    }
    auto* rect = target->GetComponent<RectTransform>();
    if (!rect) return track.to;
    Vec2 v = track.property == AnimatedProperty::AnchoredPosition ? rect->GetAnchoredPosition()
             : track.property == AnimatedProperty::SizeDelta      ? rect->GetSizeDelta()
             : track.property == AnimatedProperty::Pivot          ? rect->GetPivot()
                                                                  : rect->GetLocalScale();
    return {v.x, v.y, 0, 0};
}

// The target is looked up by path on each call, so one that can no longer be found in mid-clip is
// skipped.
void Animator::SetValue(const AnimationTrack& track, const std::array<float, 4>& v) {
    GameObject* target = TargetOf(Owner(), track.target);
    if (!target) return;
    if (track.property == AnimatedProperty::Color) {
        if (auto* graphic = target->GetComponent<Graphic>()) graphic->SetColor({v[0], v[1], v[2], v[3]});
        return;
    }
    auto* rect = target->GetComponent<RectTransform>();
    if (!rect) return;
    switch (track.property) {
        case AnimatedProperty::AnchoredPosition: rect->SetAnchoredPosition({v[0], v[1]}); break;
        case AnimatedProperty::SizeDelta: rect->SetSizeDelta({v[0], v[1]}); break;
        case AnimatedProperty::LocalScale: rect->SetLocalScale({v[0], v[1]}); break;
        case AnimatedProperty::Pivot: rect->SetPivot({v[0], v[1]}); break;
        case AnimatedProperty::Color: break;
    }
}

void Animator::Start(size_t clipIndex) {
    clip_ = clipIndex;
    state_ = clips_[clipIndex].name;
    time_ = 0;
    running_.clear();
    // Current values must be read before Apply writes any below; they include what an interrupted
    // clip had reached. The stored pointers lead into clips_, which must not change while they are
    // in use.
    for (const auto& track : clips_[clipIndex].tracks) running_.push_back({&track, track.hasFrom ? track.from : CurrentValue(track)});
    playing_ = true;
    if (clips_[clipIndex].duration <= 0) {
        Apply(1);
        playing_ = false;
    } else {
        Apply(0);
        RequestFrame();
    }
}

void Animator::Apply(float progress) {
    float f = ApplyEasing(clips_[clip_].easing, progress);
    for (const auto& run : running_) {
        std::array<float, 4> value;
        // With easeOut and progress 0.4, f is 1 - 0.6 * 0.6 * 0.6 = 0.784, so a number going from
        // -400 to 0 is at -86.4.
        for (size_t i = 0; i < 4; ++i) value[i] = run.from[i] + (run.track->to[i] - run.from[i]) * f;
        SetValue(*run.track, value);
    }
}

void Animator::Update() {
    if (!playing_ || clip_ >= clips_.size()) return;
    time_ += DeltaTime();
    float duration = clips_[clip_].duration;
    float progress = duration > 0 ? time_ / duration : 1;
    // A long frame can carry time_ past the duration; the last step still uses 1, so the clip ends
    // on its "to" values.
    if (progress >= 1) {
        Apply(1);
        playing_ = false;
        running_.clear();
    } else {
        Apply(progress);
        RequestFrame();
    }
}

}  // namespace clavis
