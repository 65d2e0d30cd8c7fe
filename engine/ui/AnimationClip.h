#pragma once
#include <array>
#include <string>
#include <vector>

#include "engine/core/FieldCodec.h"

namespace clavis {

// What an animation track moves.
enum class AnimatedProperty { AnchoredPosition, SizeDelta, LocalScale, Pivot, Color };

enum class Easing { Linear, EaseIn, EaseOut, EaseInOut };

// One property of one object animated from a value to another. Values hold 2
// numbers (positions, sizes, scales) or 4 (colours, r g b a).
struct AnimationTrack {
    std::string target;  // path below the animator's object; "" is that object itself
    AnimatedProperty property = AnimatedProperty::AnchoredPosition;
    bool hasFrom = false;  // without "from" a track starts from the current value
    std::array<float, 4> from{};
    std::array<float, 4> to{};
};

// A named animation, started by its trigger name:
//   {"name": "Open", "duration": 0.25, "easing": "easeOut",
//    "tracks": [{"target": "", "property": "anchoredPosition", "from": [0, -400], "to": [0, 0]}]}
// property: "anchoredPosition", "sizeDelta", "localScale", "pivot" (of the RectTransform) or
// "color" (of the first Graphic, a colour as [r, g, b, a] or "#rrggbb");
// easing: "linear", "easeIn", "easeOut", "easeInOut".
struct AnimationClip {
    std::string name;
    float duration = 0.25f;  // seconds; 0 jumps to the end at once
    Easing easing = Easing::EaseOut;
    std::vector<AnimationTrack> tracks;
};

float ApplyEasing(Easing easing, float t);

template <>
struct FieldCodec<AnimationClip> {
    static Status Load(const nlohmann::json& j, AnimationClip& v, LoadContext& ctx);
    static nlohmann::json Dump(const AnimationClip& v, const DumpContext& ctx);
};

}  // namespace clavis
