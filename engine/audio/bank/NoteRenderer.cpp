#include "engine/audio/bank/NoteRenderer.h"

#include <algorithm>
#include <cmath>

#include <fluidsynth.h>

#include "engine/audio/bank/SustainLoop.h"

namespace clavis::audio {

namespace {
constexpr int kBlockFrames = 1024;
// FluidSynth computes 64 frames at a time and starts a note at the next such
// block; rendering whole blocks only keeps every note starting at frame 0.
constexpr int kSynthBlock = 64;
constexpr int kFlushFrames = 4 * kSynthBlock;
constexpr int kChannel = 0;
constexpr int kPolyphony = 64;

int WholeBlocks(double seconds, int sampleRate) {
    int frames = static_cast<int>(std::ceil(seconds * sampleRate));
    return (frames + kSynthBlock - 1) / kSynthBlock * kSynthBlock;
}
}  // namespace

NoteRenderer::NoteRenderer(int sampleRate, std::mutex* loadLock)
    : sampleRate_(sampleRate), loadLock_(loadLock), flush_(2 * static_cast<size_t>(kFlushFrames)) {}

NoteRenderer::~NoteRenderer() {
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

Status NoteRenderer::EnsureSynth(int channels) {
    if (synth_) return {};
    std::unique_lock<std::mutex> lock;
    if (loadLock_) lock = std::unique_lock(*loadLock_);
    settings_ = new_fluid_settings();
    if (!settings_) return Status::Error("cannot create FluidSynth settings");
    fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate_);
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    // FluidSynth counts MIDI channels in groups of 16.
    fluid_settings_setint(settings_, "synth.midi-channels", (std::max(channels, 1) + 15) / 16 * 16);
    // Only the samples of the selected preset are read into memory: a worker needs
    // one preset at a time, and the large font would otherwise cost ~150 MB per worker.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings_, "synth.lock-memory", 0);
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    // One note sounds at a time (its layers take a few voices): the default 256
    // voices would cost ~2.5 MB per renderer for nothing.
    fluid_settings_setint(settings_, "synth.polyphony", kPolyphony);
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return Status::Error("cannot create a FluidSynth synthesizer");
    selected_.assign(static_cast<size_t>(fluid_synth_count_midi_channels(synth_)), std::string());
    return {};
}

Result<int> NoteRenderer::LoadFont(const std::string& path) {
    if (auto it = fontIds_.find(path); it != fontIds_.end()) return it->second;
    if (auto it = fontErrors_.find(path); it != fontErrors_.end()) return Result<int>::Error(it->second);
    const int id = fluid_synth_sfload(synth_, path.c_str(), 0);
    if (id == FLUID_FAILED) {
        std::string error = "cannot load SoundFont " + path + " (damaged or not a SoundFont file)";
        fontErrors_[path] = error;
        return Result<int>::Error(error);
    }
    fontIds_[path] = id;
    return id;
}

Status NoteRenderer::SelectPreset(const RenderSpec& spec, int channel) {
    std::string errors;
    for (const std::string* path : {&spec.fontPath, &spec.fallbackPath}) {
        if (path->empty() || (path == &spec.fallbackPath && *path == spec.fontPath)) continue;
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
            if (key == selected_[static_cast<size_t>(channel)]) return {};
            // Selecting a preset reads its samples through FluidSynth's sample cache,
            // which all synths share.
            std::unique_lock<std::mutex> lock;
            if (loadLock_) lock = std::unique_lock(*loadLock_);
            if (fluid_synth_program_select(synth_, channel, *id, bank, spec.program) == FLUID_OK) {
                selected_[static_cast<size_t>(channel)] = key;
                return {};
            }
        }
        errors += (errors.empty() ? "" : "; ") + std::string("no preset ") + std::to_string(spec.bank) + ":" +
                  std::to_string(spec.program) + " in " + *path;
    }
    if (errors.empty()) errors = "no SoundFont to render from";
    return Status::Error(errors);
}

void NoteRenderer::Preload(const std::string& fontPath) {
    if (!EnsureSynth(1)) return;
    (void)LoadFont(fontPath);
}

void NoteRenderer::RenderInto(float* out, int frames) {
    for (int frame = 0; frame < frames; frame += kBlockFrames) {
        int count = std::min(kBlockFrames, frames - frame);
        fluid_synth_write_float(synth_, count, out, 2 * frame, 2, out, 2 * frame + 1, 2);
    }
}

void NoteRenderer::Silence() {
    fluid_synth_all_sounds_off(synth_, -1);
    // Stopped voices still fade out over the next synth block: render it away so
    // that nothing of this note reaches the start of the next one.
    RenderInto(flush_.data(), kFlushFrames);
}

Status NoteRenderer::KeepPresets(const std::vector<RenderSpec>& specs) {
    kept_ = specs;
    keptStatus_.assign(specs.size(), std::nullopt);
    return EnsureSynth(static_cast<int>(specs.size()) + 1);
}

Status NoteRenderer::KeepPreset(size_t kept) {
    if (kept >= kept_.size()) return Status::Error("no such kept preset");
    std::optional<Status>& status = keptStatus_[kept];
    if (status) return *status;
    const int channel = static_cast<int>(kept) + 1;
    if (!synth_ || channel >= static_cast<int>(selected_.size())) {
        status = Status::Error("no channel to keep the preset on");
    } else {
        status = SelectPreset(kept_[kept], channel);
        if (*status) fluid_synth_set_gen(synth_, channel, GEN_FILTERFC, kept_[kept].cutoffCents);
    }
    return *status;
}

void NoteRenderer::LetGoPreset(size_t kept) {
    if (kept >= kept_.size() || !keptStatus_[kept]) return;
    keptStatus_[kept].reset();
    const int channel = static_cast<int>(kept) + 1;
    if (!synth_ || channel >= static_cast<int>(selected_.size()) || selected_[static_cast<size_t>(channel)].empty()) return;
    std::unique_lock<std::mutex> lock;
    if (loadLock_) lock = std::unique_lock(*loadLock_);
    fluid_synth_unset_program(synth_, channel);
    selected_[static_cast<size_t>(channel)].clear();
}

int NoteRenderer::HoldFrames(const RenderSpec& spec) const {
    return std::max(kSynthBlock, WholeBlocks(spec.holdSeconds, sampleRate_));
}

int NoteRenderer::NoteFrames(const RenderSpec& spec) const {
    return HoldFrames(spec) + WholeBlocks(spec.tailSeconds, sampleRate_);
}

Status NoteRenderer::StartNote(const RenderSpec& spec, int channel, int note) {
    fluid_synth_set_gain(synth_, spec.gain);
    // A voice starts by gliding over its first block from the filter, pan and
    // pitch settings of the voice that last used its slot. Playing the same note
    // once and throwing it away first makes a sample independent of whatever this
    // renderer played before (and of the channel it plays on).
    if (fluid_synth_noteon(synth_, channel, note, spec.velocity) == FLUID_OK) {
        RenderInto(flush_.data(), kSynthBlock);
        Silence();
    }
    if (fluid_synth_noteon(synth_, channel, note, spec.velocity) != FLUID_OK) {
        Silence();
        return Status::Error("note " + std::to_string(note) + " cannot be played by preset " + std::to_string(spec.bank) +
                             ":" + std::to_string(spec.program));
    }
    return {};
}

Status NoteRenderer::PlayNote(const RenderSpec& spec, int channel, int note, int frames) {
    buffer_.assign(static_cast<size_t>(frames) * 2, 0.0f);
    if (Status started = StartNote(spec, channel, note); !started) return started;
    const int held = std::min(HoldFrames(spec), frames);
    RenderInto(buffer_.data(), held);
    fluid_synth_noteoff(synth_, channel, note);
    RenderInto(buffer_.data() + 2 * static_cast<size_t>(held), frames - held);
    Silence();
    return {};
}

Result<int> NoteRenderer::PlayDecayingNote(const RenderSpec& spec, int channel, int note) {
    // Checked a window at a time, whole synth blocks each, so that the note-off
    // falls where a fixed hold would put it: the start is exactly what a head gives.
    constexpr int kWindow = 40 * kSynthBlock;  // 53 ms at 48 kHz
    const int longest = HoldFrames(spec);
    const int earliest = std::min(longest, WholeBlocks(kMinDecayingHoldSeconds, sampleRate_));
    const double quiet = std::pow(10.0, kQuietDb / 10.0);  // mean square of both channels
    std::vector<float>& out = buffer_;
    out.clear();
    // The longest the note can be, at once: growing by windows would copy it and, for a
    // moment, hold it twice.
    out.reserve(2 * static_cast<size_t>(longest + WholeBlocks(spec.tailSeconds, sampleRate_)));
    if (Status started = StartNote(spec, channel, note); !started) return Result<int>(started);
    int held = 0;
    while (held < longest) {
        const int count = std::min(kWindow, longest - held);
        out.resize(2 * static_cast<size_t>(held + count));
        RenderInto(out.data() + 2 * static_cast<size_t>(held), count);
        double sum = 0;
        for (size_t i = 2 * static_cast<size_t>(held); i < out.size(); ++i) sum += double(out[i]) * out[i];
        held += count;
        if (held >= earliest && sum / (2.0 * count) < quiet) break;
    }
    fluid_synth_noteoff(synth_, channel, note);
    const int tail = WholeBlocks(spec.tailSeconds, sampleRate_);
    out.resize(2 * static_cast<size_t>(held + tail));
    RenderInto(out.data() + 2 * static_cast<size_t>(held), tail);
    Silence();
    return held;
}

Result<std::shared_ptr<ClipData>> NoteRenderer::RenderHead(size_t kept, int note, std::string clipName, int frames) {
    using R = Result<std::shared_ptr<ClipData>>;
    if (Status ready = KeepPreset(kept); !ready) return R(ready);
    const RenderSpec& spec = kept_[kept];
    const int totalFrames = NoteFrames(spec);
    const int fadeFrames = static_cast<int>(kFadeSeconds * sampleRate_);
    const int exact = std::clamp(frames, 0, std::max(0, totalFrames - fadeFrames)) / kSynthBlock * kSynthBlock;
    const int length = std::min(totalFrames, WholeBlocks(static_cast<double>(exact + fadeFrames) / sampleRate_, sampleRate_));
    if (Status played = PlayNote(spec, static_cast<int>(kept) + 1, note, length); !played) return R(played);
    for (int frame = exact; frame < length; ++frame) {
        const float level = std::max(0.0f, 1.0f - static_cast<float>(frame - exact + 1) / static_cast<float>(fadeFrames));
        buffer_[2 * static_cast<size_t>(frame)] *= level;
        buffer_[2 * static_cast<size_t>(frame) + 1] *= level;
    }
    auto data = ToClip(length, std::move(clipName));
    data->headFrames = static_cast<size_t>(exact);
    return data;
}

Result<std::shared_ptr<ClipData>> NoteRenderer::Render(const RenderSpec& spec, int note, std::string clipName) {
    using R = Result<std::shared_ptr<ClipData>>;
    if (Status made = EnsureSynth(1); !made) return R(made);
    fluid_synth_set_gen(synth_, kChannel, GEN_FILTERFC, spec.cutoffCents);
    if (Status selected = SelectPreset(spec, kChannel); !selected) return R(selected);

    // A note that holds steady gets a loop to sound for as long as its key is down;
    // a decaying one is held until it has died away, and loops only if it is still
    // sounding at the longest hold (it has settled on a level of its own by then).
    SustainLoop loop;  // end == 0: none
    int totalFrames = NoteFrames(spec);
    if (spec.holdUntilQuiet && !spec.sustainLoop) {
        Result<int> held = PlayDecayingNote(spec, kChannel, note);
        if (!held) return R::Error(held.Message());
        totalFrames = static_cast<int>(buffer_.size() / 2);
        if (*held == HoldFrames(spec)) {
            const size_t settled = static_cast<size_t>(std::max(0.0, spec.holdSeconds - kSettledSeconds) * sampleRate_);
            loop = SustainLoop::Make(buffer_, static_cast<size_t>(*held), sampleRate_, settled).value_or(SustainLoop{});
        }
    } else {
        if (Status played = PlayNote(spec, kChannel, note, totalFrames); !played) return R(played);
        if (spec.sustainLoop) loop = SustainLoop::Make(buffer_, HoldFrames(spec), sampleRate_).value_or(SustainLoop{});
    }

    int endFrame = totalFrames;
    while (endFrame > 0 && std::fabs(buffer_[2 * endFrame - 2]) < kSilence && std::fabs(buffer_[2 * endFrame - 1]) < kSilence)
        --endFrame;
    if (endFrame == 0)
        return R::Error("note " + std::to_string(note) + " of preset " + std::to_string(spec.bank) + ":" +
                        std::to_string(spec.program) + " rendered as silence (damaged SoundFont?)");

    const int fadeFrames = std::min(endFrame, static_cast<int>(kFadeSeconds * sampleRate_));
    if (loop.end + static_cast<size_t>(fadeFrames) > static_cast<size_t>(endFrame)) loop = SustainLoop{};
    for (int i = 0; i < fadeFrames; ++i) {
        float level = static_cast<float>(fadeFrames - 1 - i) / static_cast<float>(fadeFrames);
        size_t frame = static_cast<size_t>(endFrame - fadeFrames + i);
        buffer_[2 * frame] *= level;
        buffer_[2 * frame + 1] *= level;
    }

    auto data = ToClip(endFrame, std::move(clipName));
    data->loopStart = loop.start;
    data->loopEnd = loop.end;
    // A long note's float scratch is megabytes (8 MB for 20 s); between notes a worker
    // holds none of it. A head's is small and kept.
    std::vector<float>().swap(buffer_);
    return data;
}

std::shared_ptr<ClipData> NoteRenderer::ToClip(int frames, std::string clipName) const {
    auto toPcm = [](float x) { return static_cast<int16_t>(std::lround(std::clamp(x * 32767.0f, -32768.0f, 32767.0f))); };
    bool mono = true;
    for (int frame = 0; frame < frames && mono; ++frame) mono = toPcm(buffer_[2 * frame]) == toPcm(buffer_[2 * frame + 1]);

    auto data = std::make_shared<ClipData>();
    data->name = std::move(clipName);
    data->sampleRate = sampleRate_;
    // A centred mono preset gives two equal channels: keeping one halves the memory.
    data->channels = mono ? 1 : 2;
    data->samples.resize(static_cast<size_t>(frames) * static_cast<size_t>(data->channels));
    for (size_t i = 0; i < data->samples.size(); ++i) data->samples[i] = toPcm(buffer_[mono ? 2 * i : i]);
    return data;
}

}  // namespace clavis::audio
