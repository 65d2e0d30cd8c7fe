// Rendering cost of the audio engine: 37 sounding voices (the whole keyboard)
// through the instrument mixer at 48 kHz in 128-frame blocks.
// realtime_x = seconds of audio rendered per second of one core; target >= 300.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/audio/AudioEngine.h"

namespace clavis::audio {
namespace {

constexpr int kSampleRate = 48000;
constexpr int kBlock = 128;
constexpr int kVoices = 37;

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
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kSampleRate, benchmark::Counter::kIsRate);
    state.SetLabel("target realtime_x >= 300");
    engine.DetachDevice();
}

BENCHMARK(InstrumentMixer37Voices)
    ->ArgNames({"effects", "pitch%"})
    ->Args({1, 120})
    ->Args({0, 120})
    ->Args({1, 100})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace clavis::audio

BENCHMARK_MAIN();
