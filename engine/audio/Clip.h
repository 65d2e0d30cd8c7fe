#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/ClipData.h"

namespace clavis::audio {

// Receives PCM that is no longer installed in a clip, so that it is freed only
// once the audio thread can no longer be reading it.
class ClipRetirer {
public:
    virtual ~ClipRetirer() = default;
    virtual void Retire(std::shared_ptr<const ClipData> data) = 0;
};

// A named sample. The clip object itself lives as long as whoever created it
// (the instrument bank keeps every clip for the whole run); its PCM may arrive
// later (rendered on a worker) and may be dropped again to stay in a memory budget.
//
// Thread rules: SetData, Data, RequestData and the callbacks are main-thread only;
// AudioData is the one call the audio thread makes.
class Clip {
public:
    explicit Clip(std::string name, ClipRetirer* retirer = nullptr);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    const std::string& Name() const { return name_; }

    // Installs new PCM (or none). The PCM it replaces goes to the retirer.
    void SetData(std::shared_ptr<const ClipData> data);
    const std::shared_ptr<const ClipData>& Data() const { return data_; }
    bool IsReady() const { return data_ != nullptr; }

    // Audio thread: the PCM to start a voice with, or null while not ready.
    const ClipData* AudioData() const { return audioData_.load(std::memory_order_acquire); }

    // How soon PCM is wanted: Now, a note waits for it (a source plays the clip);
    // Soon, a source was given the clip and may play it.
    enum class Need { Soon, Now };

    // Who renders this clip on demand (the instrument bank sets it). Called, while
    // the clip has no PCM, when a source is given it or is about to play it.
    void SetOnNeeded(std::function<void(Clip&, Need)> onNeeded) { onNeeded_ = std::move(onNeeded); }
    void RequestData(Need need = Need::Soon) {
        lastAsked_ = std::chrono::steady_clock::now();
        if (!data_ && onNeeded_) onNeeded_(*this, need);
    }
    // When a source was last given the clip or played it (whether it had PCM or not):
    // whoever keeps PCM within a budget lets go of the clips asked for longest ago.
    std::chrono::steady_clock::time_point LastAsked() const { return lastAsked_; }
    // Whether PCM can still come: someone renders it on demand (a stand-in clip never sounds).
    bool CanBeRendered() const { return static_cast<bool>(onNeeded_); }

    void SetRetirer(ClipRetirer* retirer) { retirer_ = retirer; }
    ClipRetirer* Retirer() const { return retirer_; }

private:
    std::string name_;
    ClipRetirer* retirer_;
    std::shared_ptr<const ClipData> data_;
    std::atomic<const ClipData*> audioData_{nullptr};
    std::function<void(Clip&, Need)> onNeeded_;
    std::chrono::steady_clock::time_point lastAsked_{};
};

}  // namespace clavis::audio
