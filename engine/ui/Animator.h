#pragma once
#include <array>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/AnimationClip.h"

namespace clavis {

class TypeRegistry;

// Plays clips (AnimationClip.h) by trigger name: a trigger starts its clip from
// the current values (tracks without "from") and the clip runs over the next
// frames by frame time. A trigger while another clip plays takes over from
// where that one got to.
//   clips  the clips; their names are the triggers
//   state  the name of the last clip triggered ("" before any)
// Data bindings start clips by index through the operation Trigger(int).
class Animator : public Component {
public:
    static void Register(TypeRegistry& registry);

    // False when no clip has that name.
    bool SetTrigger(std::string_view name);
    void Trigger(int clipIndex);
    const std::string& GetState() const { return state_; }
    bool IsPlaying() const { return playing_; }
    const std::vector<AnimationClip>& Clips() const { return clips_; }

    void Update() override;

private:
    struct Running {
        const AnimationTrack* track;
        std::array<float, 4> from;
    };
    void Start(size_t clipIndex);
    void Apply(float progress);
    std::array<float, 4> CurrentValue(const AnimationTrack& track) const;
    void SetValue(const AnimationTrack& track, const std::array<float, 4>& value);

    std::vector<AnimationClip> clips_;
    std::string state_;
    bool playing_ = false;
    size_t clip_ = 0;
    float time_ = 0;
    std::vector<Running> running_;
};

}  // namespace clavis
