/*
 * Shows which loop is chosen and whether it is playing, by polling the audio source in Update and
 * not by being told of changes. Show repaints the buttons, marks and strip only when the clip or
 * playing state differs from what was last shown, while the strip's text is compared separately
 * because the tempo can change on its own.
 */
#include "sound/LoopIndicatorScript.h"

#include <cmath>

#include "engine/audio/scene/AudioFieldCodecs.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "sound/ChordFollowScript.h"

namespace clavis {

namespace {
// How often a playing loop that does not repeat is looked at: it ends by itself.
constexpr float kEndCheckSeconds = 0.25f;
}  // namespace

void LoopIndicatorScript::Register(TypeRegistry& registry) {
    registry.Register<LoopIndicatorScript>("LoopIndicatorScript")
        .Field("audioSource", &LoopIndicatorScript::audioSource)
        .Field("loops", &LoopIndicatorScript::loops)
        .Field("names", &LoopIndicatorScript::names)
        .Field("buttons", &LoopIndicatorScript::buttons)
        .Field("marks", &LoopIndicatorScript::marks)
        .Field("markedColor", &LoopIndicatorScript::markedColor)
        .Field("plainColor", &LoopIndicatorScript::plainColor)
        .Field("tempoSlider", &LoopIndicatorScript::tempoSlider)
        .Field("strip", &LoopIndicatorScript::strip)
        .Field("stripText", &LoopIndicatorScript::stripText)
        .Field("chordFollow", &LoopIndicatorScript::chordFollow);
}

// The tempo is rounded to a whole number, halves away from zero: 92.5 reads as "93 BPM". Without a
// slider the name stands alone.
std::string LoopIndicatorScript::StripText(const std::string& name, const Slider* tempo) {
    if (!tempo) return name;
    return name + "  \u00b7  " + std::to_string(std::lround(tempo->GetValue())) + " BPM";
}

void LoopIndicatorScript::Update() {
    audio::AudioSource* source = audioSource.Get();
    if (!source) return;
    const audio::Clip* clip = source->GetClip().get();
    // A followed loop is a different clip object, so it is mapped back to its base loop before any
    // comparison; otherwise no button would match it.
    if (const ChordFollowScript* follow = chordFollow.Get()) clip = follow->BaseLoopOf(clip);
    const bool playing = source->IsPlaying();
    // The shown_ flag forces the first pass, when the remembered clip and state do not yet reflect
    // anything on screen.
    if (!shown_ || clip != shownClip_ || playing != shownPlaying_) Show(clip, playing);
    if (playing && stripText.Get()) {
        // The tempo may have moved (its slider changes in a frame of its own).
        size_t index = 0;
        while (index < loops.size() && loops[index].get() != clip) ++index;
        // When no loop matches, index ends at loops.size(), and the bounds check gives an empty
        // name if names is no longer than loops.
        const std::string text = StripText(index < names.size() ? names[index] : std::string(), tempoSlider.Get());
        if (text != shownText_) {
            shownText_ = text;
            stripText->SetText(text);
        }
    }
    if (playing && !source->Loop()) RequestFrame(kEndCheckSeconds);
}

void LoopIndicatorScript::Show(const audio::Clip* clip, bool playing) {
    shown_ = true;
    shownClip_ = clip;
    shownPlaying_ = playing;
    for (size_t i = 0; i < loops.size(); ++i) {
        // The null test keeps an empty entry in loops from being marked when the source has no
        // clip.
        const bool chosen = clip && loops[i].get() == clip;
        if (i < buttons.size())
            if (Image* image = buttons[i].Get()) image->SetColor(chosen ? markedColor : plainColor);
        if (i < marks.size())
            if (GameObject* mark = marks[i].Get()) mark->SetActive(chosen);
    }
    // The strip follows playing and the marks follow the clip, so a stopped loop stays marked
    // while the strip is hidden.
    if (GameObject* bar = strip.Get()) bar->SetActive(playing);
}

}  // namespace clavis
