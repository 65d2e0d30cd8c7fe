/*
 * Maps a type name, matched exactly and case-sensitively, to a new effect that the caller owns and
 * must Prepare before processing.
 */
#include "engine/audio/Effect.h"

#include "engine/audio/Delay.h"
#include "engine/audio/Flanger.h"
#include "engine/audio/Reverb.h"

namespace clavis::audio {

std::unique_ptr<Effect> Effect::Create(std::string_view type) {
    if (type == "reverb") return std::make_unique<Reverb>();
    if (type == "delay") return std::make_unique<Delay>();
    if (type == "flanger") return std::make_unique<Flanger>();
    return nullptr;
}

}  // namespace clavis::audio
