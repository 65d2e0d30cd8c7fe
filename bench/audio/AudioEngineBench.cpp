// Rendering cost of the audio engine: 37 sounding voices (the whole keyboard)
// through the instrument mixer at 48 kHz in 128-frame blocks, and the accompaniment
// loop through its time stretch, alone and beside the keys.
// realtime_x = seconds of audio rendered per second of one core; target >= 300.
// core_ms_per_s = milliseconds of one core per second of audio (1000 / realtime_x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/Effect.h"
#include "engine/audio/MasterLimiter.h"

namespace clavis::audio {
namespace {

constexpr int kSampleRate = 48000;
constexpr int kBlock = 128;
constexpr int kVoices = 37;

void SetCounters(benchmark::State& state);

std::shared_ptr<Clip> SyntheticKey(int key) {
    // A decaying harmonic tone, 4 s of stereo 16-bit PCM, like a rendered piano key.
    auto data = std::make_shared<ClipData>();
    data->sampleRate = kSampleRate;
    data->channels = 2;
    const int frames = 4 * kSampleRate;
    data->samples.resize(static_cast<size_t>(frames) * 2);
    const double hz = 65.41 * std::pow(2.0, key / 12.0);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double v = 0.0;
        for (int h = 1; h <= 4; ++h) v += std::sin(2.0 * std::numbers::pi * hz * h * t) / h;
        v *= 0.3 * std::exp(-t);
        data->samples[2 * i] = static_cast<int16_t>(v * 32767.0);
        data->samples[2 * i + 1] = static_cast<int16_t>(v * 0.9 * 32767.0);
    }
    auto clip = std::make_shared<Clip>("key" + std::to_string(key));
    clip->SetData(std::move(data));
    return clip;
}

void InstrumentMixer37Voices(benchmark::State& state) {
    const bool effects = state.range(0) != 0;
    const float pitch = static_cast<float>(state.range(1)) / 100.0f;
    AudioEngine engine;
    Result<Mixer*> mixer = engine.LoadMixer(std::string(CLAVIS_DEFAULT_ASSETS_DIR) + "/mixers/InstrumentMixer.json");
    if (!mixer) {
        state.SkipWithError(mixer.Message().c_str());
        return;
    }
    if (effects) {
        (*mixer)->SetFloat("InstrumentReverb", 0.0f);
        (*mixer)->SetFloat("InstrumentDelay", 1.0f);
        (*mixer)->SetFloat("InstrumentDelay2", 0.6f);
        (*mixer)->SetFloat("InstrumentFlange", 1.0f);
    }
    (*mixer)->SetFloat("PitchShifter", pitch);
    (*mixer)->SetFloat("InstrumentVolume", -20.0f);
    std::vector<std::shared_ptr<Clip>> clips;
    engine.AttachDevice(kSampleRate, RenderThread::Caller);
    for (int key = 0; key < kVoices; ++key) {
        clips.push_back(SyntheticKey(key));
        SourceId id = engine.CreateSource();
        engine.SetOutput(id, *mixer);
        engine.SetClip(id, clips.back());
        engine.SetLoop(id, true);  // keep every voice sounding for the whole run
        engine.SetVolume(id, 0.8f);
        engine.Play(id);
    }
    std::vector<float> buffer(2 * kBlock);
    for (int i = 0; i < 100; ++i) engine.Render(buffer.data(), kBlock);  // ramps settle

    for (auto _ : state) {
        engine.Render(buffer.data(), kBlock);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state);
    state.SetLabel("target realtime_x >= 300");
    engine.DetachDevice();
}

// A drum-like loop: a decaying noise hit every eighth note at 100 BPM, 9.6 s of stereo.
std::shared_ptr<Clip> SyntheticLoop() {
    auto data = std::make_shared<ClipData>();
    data->sampleRate = kSampleRate;
    data->channels = 2;
    const int frames = static_cast<int>(9.6 * kSampleRate);
    data->samples.resize(static_cast<size_t>(frames) * 2);
    uint32_t noise = 7;
    const int eighth = static_cast<int>(0.3 * kSampleRate);
    for (int i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double envelope = std::exp(-static_cast<double>(i % eighth) / 2400.0);
        const auto v = static_cast<int16_t>(static_cast<int32_t>(noise) / 65536 * envelope * 0.5);
        data->samples[2 * i] = v;
        data->samples[2 * i + 1] = v;
    }
    auto clip = std::make_shared<Clip>("loop");
    clip->SetData(std::move(data));
    return clip;
}

void SetCounters(benchmark::State& state) {
    const double seconds = static_cast<double>(state.iterations()) * kBlock / kSampleRate;
    state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["core_ms_per_s"] = benchmark::Counter(seconds / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The accompaniment alone (keys = 0) or beside 37 key voices with every effect on;
// tempo in BPM over the loops' native 100.
void AccompanimentStretch(benchmark::State& state) {
    const bool keys = state.range(0) != 0;
    const auto bpm = static_cast<float>(state.range(1));
    AudioEngine engine;
    Result<Mixer*> accompaniment = engine.LoadMixer(std::string(CLAVIS_DEFAULT_ASSETS_DIR) + "/mixers/AccompanimentMixer.json");
    Result<Mixer*> instrument = engine.LoadMixer(std::string(CLAVIS_DEFAULT_ASSETS_DIR) + "/mixers/InstrumentMixer.json");
    if (!accompaniment || !instrument) {
        state.SkipWithError("mixer files missing");
        return;
    }
    engine.AttachDevice(kSampleRate, RenderThread::Caller);
    (*accompaniment)->SetFloat("DrumBPM", bpm);
    auto loop = SyntheticLoop();
    SourceId drums = engine.CreateSource();
    engine.SetOutput(drums, *accompaniment);
    engine.SetClip(drums, loop);
    engine.SetLoop(drums, true);
    engine.Play(drums);
    std::vector<std::shared_ptr<Clip>> clips;
    if (keys) {
        for (const char* name : {"InstrumentReverb", "InstrumentDelay", "InstrumentDelay2", "InstrumentFlange"})
            (*instrument)->SetFloat(name, std::string(name) == "InstrumentReverb" ? 0.0f : 1.0f);
        for (int key = 0; key < kVoices; ++key) {
            clips.push_back(SyntheticKey(key));
            SourceId id = engine.CreateSource();
            engine.SetOutput(id, *instrument);
            engine.SetClip(id, clips.back());
            engine.SetLoop(id, true);
            engine.Play(id);
        }
    }
    std::vector<float> buffer(2 * kBlock);
    for (int i = 0; i < 100; ++i) engine.Render(buffer.data(), kBlock);
    for (auto _ : state) {
        engine.Render(buffer.data(), kBlock);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state);
    state.SetLabel(keys ? "loop + 37 keys, all effects" : "loop alone");
    engine.DetachDevice();
}

BENCHMARK(AccompanimentStretch)
    ->ArgNames({"keys", "bpm"})
    ->Args({0, 100})
    ->Args({0, 125})
    ->Args({0, 75})
    ->Args({0, 180})
    ->Args({1, 125})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(InstrumentMixer37Voices)
    ->ArgNames({"effects", "pitch%"})
    ->Args({1, 120})
    ->Args({0, 120})
    ->Args({1, 100})
    ->Unit(benchmark::kMicrosecond);

// One effect alone on a 128-frame stereo block, switched on as the instrument mixer does.
void SingleEffect(benchmark::State& state) {
    static const char* const kTypes[] = {"reverb", "delay", "flanger"};
    const char* type = kTypes[state.range(0)];
    std::unique_ptr<Effect> effect = Effect::Create(type);
    const char* level = state.range(0) == 0 ? "roomLevel" : "wet";
    effect->SetSetting(effect->SettingIndex(level), state.range(0) == 0 ? 0.0f : 1.0f);
    effect->Prepare(kSampleRate, 1024);
    std::vector<float> noiseLeft(kBlock), noiseRight(kBlock), left(kBlock), right(kBlock);
    uint32_t noise = 1;
    for (int i = 0; i < kBlock; ++i) {
        noise = noise * 1664525u + 1013904223u;
        noiseLeft[i] = static_cast<float>(static_cast<int32_t>(noise)) * 1e-10f;
        noiseRight[i] = noiseLeft[i] * 0.5f;
    }
    for (auto _ : state) {
        // A fresh copy of the same input each time (the copy is part of the time).
        std::copy(noiseLeft.begin(), noiseLeft.end(), left.begin());
        std::copy(noiseRight.begin(), noiseRight.end(), right.begin());
        effect->Process(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetLabel(type);
}

BENCHMARK(SingleEffect)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);

// The master limiter on a 128-frame stereo block: quiet (passes through) and loud
// (over the ceiling all the time, the detector runs on every frame).
void Limiter(benchmark::State& state) {
    const float level = state.range(0) ? 4.0f : 0.3f;
    MasterLimiter limiter;
    limiter.Prepare(kSampleRate);
    std::vector<float> toneLeft(kBlock), toneRight(kBlock), left(kBlock), right(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        toneLeft[i] = level * std::sin(2 * std::numbers::pi * 440 * i / kSampleRate);
        toneRight[i] = 0.5f * toneLeft[i];
    }
    for (auto _ : state) {
        std::copy(toneLeft.begin(), toneLeft.end(), left.begin());
        std::copy(toneRight.begin(), toneRight.end(), right.begin());
        limiter.Process(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kSampleRate, benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) ? "loud" : "quiet");
}

BENCHMARK(Limiter)->DenseRange(0, 1)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace clavis::audio

BENCHMARK_MAIN();
