/*
 * Swaps a clip's PCM; the destructor swaps in null, so the last PCM goes through the retirer too.
 */
#include "engine/audio/Clip.h"

namespace clavis::audio {

Clip::Clip(std::string name, ClipRetirer* retirer) : name_(std::move(name)), retirer_(retirer) {}

Clip::~Clip() { SetData(nullptr); }

void Clip::SetData(std::shared_ptr<const ClipData> data) {
    // Published before the old PCM is retired, so later loads cannot return it.
    audioData_.store(data.get(), std::memory_order_release);
    std::shared_ptr<const ClipData> old = std::move(data_);
    data_ = std::move(data);
    if (old && retirer_) retirer_->Retire(std::move(old));
}

}  // namespace clavis::audio
