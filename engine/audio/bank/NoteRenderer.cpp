#include "engine/audio/bank/NoteRenderer.h"

#include <algorithm>
#include <cmath>

#include <fluidsynth.h>

namespace clavis::audio {

namespace {
constexpr int kBlockFrames = 1024;
constexpr int kChannel = 0;
}  // namespace

NoteRenderer::NoteRenderer(int sampleRate, std::mutex* loadLock) : sampleRate_(sampleRate), loadLock_(loadLock) {}

NoteRenderer::~NoteRenderer() {
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

Status NoteRenderer::EnsureSynth() {
    if (synth_) return {};
    std::unique_lock<std::mutex> lock;
    if (loadLock_) lock = std::unique_lock(*loadLock_);
    settings_ = new_fluid_settings();
    if (!settings_) return Status::Error("cannot create FluidSynth settings");
    fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate_);
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    // Only the samples of the selected preset are read into memory: a worker needs
    // one preset at a time, and the large font would otherwise cost ~150 MB per worker.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings_, "synth.lock-memory", 0);
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return Status::Error("cannot create a FluidSynth synthesizer");
    return {};
}

Result<int> NoteRenderer::LoadFont(const std::string& path) {
    if (auto it = fontIds_.find(path); it != fontIds_.end()) return it->second;
    if (auto it = fontErrors_.find(path); it != fontErrors_.end()) return Result<int>::Error(it->second);
    int id = FLUID_FAILED;
    {
        std::unique_lock<std::mutex> lock;
        if (loadLock_) lock = std::unique_lock(*loadLock_);
        id = fluid_synth_sfload(synth_, path.c_str(), 0);
    }
    if (id == FLUID_FAILED) {
        std::string error = "cannot load SoundFont " + path + " (damaged or not a SoundFont file)";
        fontErrors_[path] = error;
        return Result<int>::Error(error);
    }
    fontIds_[path] = id;
    return id;
}

Status NoteRenderer::SelectPreset(const RenderSpec& spec) {
    std::string errors;
    for (const std::string* path : {&spec.fontPath, &spec.fallbackPath}) {
        if (path->empty()) continue;
        Result<int> id = LoadFont(*path);
        if (!id) {
            errors += (errors.empty() ? "" : "; ") + id.Message();
            continue;
        }
        // A font without the variation bank (TimGM6mb has only banks 0 and 128)
        // still has the General MIDI program itself in bank 0.
        std::vector<int> banks{spec.bank};
        if (spec.bank != 0 && spec.bank != 128) banks.push_back(0);
        for (int bank : banks) {
            std::string key = std::to_string(*id) + ":" + std::to_string(bank) + ":" + std::to_string(spec.program);
            if (key == selected_) return {};
            if (fluid_synth_program_select(synth_, kChannel, *id, bank, spec.program) == FLUID_OK) {
                selected_ = key;
                return {};
            }
        }
        errors += (errors.empty() ? "" : "; ") + std::string("no preset ") + std::to_string(spec.bank) + ":" +
                  std::to_string(spec.program) + " in " + *path;
    }
    if (errors.empty()) errors = "no SoundFont to render from";
    return Status::Error(errors);
}

Result<std::shared_ptr<ClipData>> NoteRenderer::Render(const RenderSpec& spec, int note, std::string clipName) {
    using R = Result<std::shared_ptr<ClipData>>;
    if (Status made = EnsureSynth(); !made) return R(made);
    if (Status selected = SelectPreset(spec); !selected) return R(selected);
    fluid_synth_set_gain(synth_, spec.gain);

    const int holdFrames = std::max(1, static_cast<int>(std::lround(spec.holdSeconds * sampleRate_)));
    const int tailFrames = std::max(0, static_cast<int>(std::lround(spec.tailSeconds * sampleRate_)));
    const int totalFrames = holdFrames + tailFrames;
    buffer_.assign(static_cast<size_t>(totalFrames) * 2, 0.0f);

    auto renderFrames = [this](int from, int to) {
        for (int frame = from; frame < to; frame += kBlockFrames) {
            int count = std::min(kBlockFrames, to - frame);
            float* out = buffer_.data();
            fluid_synth_write_float(synth_, count, out, 2 * frame, 2, out, 2 * frame + 1, 2);
        }
    };
    if (fluid_synth_noteon(synth_, kChannel, note, spec.velocity) != FLUID_OK) {
        fluid_synth_all_sounds_off(synth_, -1);
        return R::Error("note " + std::to_string(note) + " cannot be played by preset " + std::to_string(spec.bank) +
                        ":" + std::to_string(spec.program));
    }
    renderFrames(0, holdFrames);
    fluid_synth_noteoff(synth_, kChannel, note);
    renderFrames(holdFrames, totalFrames);
    fluid_synth_all_sounds_off(synth_, -1);

    int endFrame = totalFrames;
    while (endFrame > 0 && std::fabs(buffer_[2 * endFrame - 2]) < kSilence && std::fabs(buffer_[2 * endFrame - 1]) < kSilence)
        --endFrame;
    if (endFrame == 0)
        return R::Error("note " + std::to_string(note) + " of preset " + std::to_string(spec.bank) + ":" +
                        std::to_string(spec.program) + " rendered as silence (damaged SoundFont?)");

    const int fadeFrames = std::min(endFrame, static_cast<int>(kFadeSeconds * sampleRate_));
    for (int i = 0; i < fadeFrames; ++i) {
        float level = static_cast<float>(fadeFrames - 1 - i) / static_cast<float>(fadeFrames);
        size_t frame = static_cast<size_t>(endFrame - fadeFrames + i);
        buffer_[2 * frame] *= level;
        buffer_[2 * frame + 1] *= level;
    }

    auto data = std::make_shared<ClipData>();
    data->name = std::move(clipName);
    data->sampleRate = sampleRate_;
    data->channels = 2;
    data->samples.resize(static_cast<size_t>(endFrame) * 2);
    for (size_t i = 0; i < data->samples.size(); ++i) {
        float scaled = std::clamp(buffer_[i] * 32767.0f, -32768.0f, 32767.0f);
        data->samples[i] = static_cast<int16_t>(std::lround(scaled));
    }
    return data;
}

}  // namespace clavis::audio
