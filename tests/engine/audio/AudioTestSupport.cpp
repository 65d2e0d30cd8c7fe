/*
 * Builds synthetic PCM clips, measures rendered audio and drives an engine through an offline
 * device, so tests can compare what went in with what came out. The builders turn a function of
 * time into interleaved 16-bit samples, which a test wraps in a clip and plays. The rig appends
 * each render to its left and right buffers, and the measuring functions read those buffers as
 * plain float vectors. Render calls return the index where their new frames begin, which serves as
 * the start of a range to measure.
 */
#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "tests/support/Fft.h"

namespace clavis::audio::test {

using clavis::test::Fft;

namespace {

int16_t ToInt16(double value) {
    // Clamping first keeps the cast in range, and the scale is symmetric: -1.0 gives -32767, never
    // -32768, and 0.5 gives 16384.
    return static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
}

// valueAt receives the time in seconds and is called once per frame; its value goes to each
// channel. A fractional frame count is cut: 0.5 s at 44100 Hz in stereo is 22050 frames, 44100
// samples.
std::shared_ptr<ClipData> Build(double seconds, int sampleRate, int channels, auto&& valueAt) {
    auto data = std::make_shared<ClipData>();
    data->name = "synthetic";
    data->sampleRate = sampleRate;
    data->channels = channels;
    const size_t frames = static_cast<size_t>(seconds * sampleRate);
    data->samples.resize(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const int16_t value = ToInt16(valueAt(static_cast<double>(i) / sampleRate));
        for (int c = 0; c < channels; ++c) data->samples[i * channels + c] = value;
    }
    return data;
}

}  // namespace

std::shared_ptr<ClipData> ClickTrack(double spacing, double seconds, int sampleRate) {
    auto data = std::make_shared<ClipData>();
    data->name = "clicks";
    data->sampleRate = sampleRate;
    data->channels = 2;
    const size_t frames = static_cast<size_t>(seconds * sampleRate);
    const size_t hit = static_cast<size_t>(0.1 * sampleRate);
    data->samples.assign(frames * 2, 0);
    // spacing must be positive or t never advances. The small margin stops rounding in the summed
    // t from adding a hit at the very end: 0.5 s spacing over 2 s gives four.
    for (double t = 0; t < seconds - 1e-9; t += spacing) {
        const size_t at = static_cast<size_t>(std::llround(t * sampleRate));
        for (size_t i = 0; i < hit && at + i < frames; ++i) {
            const double x = static_cast<double>(i) / sampleRate;
            // Assigned, not summed, so with spacing under 0.1 s a new hit overwrites the tail of
            // the last.
            data->samples[2 * (at + i)] = data->samples[2 * (at + i) + 1] =
                ToInt16(0.8 * std::sin(2.0 * std::numbers::pi * 1000.0 * x) * std::exp(-x * 48.0));
        }
    }
    return data;
}

std::vector<double> Onsets(const std::vector<float>& x, double threshold, double gap) {
    std::vector<double> onsets;
    size_t quietSince = 0;
    bool loud = false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::abs(x[i]) >= threshold) {
            // quietSince is the last loud sample, so the gap runs from there and not from the
            // previous onset. A tone dipping below the threshold at its zero crossings therefore
            // counts once; the default gap needs 4800 samples.
            if (!loud && (onsets.empty() || i - quietSince >= static_cast<size_t>(gap * 48000))) onsets.push_back(static_cast<double>(i) / 48000.0);
            loud = true;
            quietSince = i;
        } else {
            loud = false;
        }
    }
    return onsets;
}

std::shared_ptr<ClipData> SineData(double hz, double seconds, int sampleRate, int channels, double amplitude) {
    return Build(seconds, sampleRate, channels,
                 [&](double t) { return amplitude * std::sin(2.0 * std::numbers::pi * hz * t); });
}

std::shared_ptr<ClipData> ConstantData(double value, double seconds, int sampleRate, int channels) {
    return Build(seconds, sampleRate, channels, [&](double) { return value; });
}

std::shared_ptr<ClipData> BurstData(double hz, double burstSeconds, double seconds, int sampleRate) {
    return Build(seconds, sampleRate, 2, [&](double t) {
        if (t >= burstSeconds) return 0.0;
        // Half a sine period: zero at both ends of the burst and 1 in its middle.
        const double window = std::sin(std::numbers::pi * t / burstSeconds);
        return 0.8 * window * std::sin(2.0 * std::numbers::pi * hz * t);
    });
}

std::shared_ptr<Clip> MakeClip(std::shared_ptr<ClipData> data, const std::string& name) {
    auto clip = std::make_shared<Clip>(name);
    clip->SetData(std::move(data));
    return clip;
}

std::string MixerAsset(const std::string& fileName) {
    return std::string(CLAVIS_DEFAULT_ASSETS_DIR) + "/mixers/" + fileName;
}

// Needs a signal that is not silent and has several samples, since the window divides by size - 1
// and the interpolation by the peak's curvature. One second at 48 kHz is padded to 262144 points,
// about 0.18 Hz a bin.
double PeakFrequency(const std::vector<float>& signal, int sampleRate) {
    size_t n = 1;
    while (n < signal.size() * 4) n <<= 1;  // zero padding for a finer grid
    std::vector<std::complex<double>> bins(n);
    for (size_t i = 0; i < signal.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (signal.size() - 1));
        bins[i] = signal[i] * hann;
    }
    Fft(bins);
    size_t best = 1;
    // Skips DC and stops early enough that both neighbours of the best bin exist.
    for (size_t k = 1; k < n / 2 - 1; ++k) {
        if (std::abs(bins[k]) > std::abs(bins[best])) best = k;
    }
    const double a = std::log(std::abs(bins[best - 1]) + 1e-30);
    const double b = std::log(std::abs(bins[best]) + 1e-30);
    const double c = std::log(std::abs(bins[best + 1]) + 1e-30);
    // Vertex of the parabola through the three log magnitudes, in bins from the best one. For 1,
    // 3, 2 it is 0.5 * -1 / -3, about 0.17 towards the louder neighbour.
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (static_cast<double>(best) + offset) * sampleRate / static_cast<double>(n);
}

double Rms(const std::vector<float>& signal, size_t begin, size_t end) {
    // The default end is the largest size_t, which this turns into the whole signal.
    end = std::min(end, signal.size());
    if (begin >= end) return 0.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) sum += static_cast<double>(signal[i]) * signal[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double MaxAbs(const std::vector<float>& signal, size_t begin, size_t end) {
    end = std::min(end, signal.size());
    double peak = 0.0;
    for (size_t i = begin; i < end; ++i) peak = std::max(peak, static_cast<double>(std::abs(signal[i])));
    return peak;
}

double MaxStep(const std::vector<float>& signal) {
    double step = 0.0;
    for (size_t i = 1; i < signal.size(); ++i) {
        step = std::max(step, static_cast<double>(std::abs(signal[i] - signal[i - 1])));
    }
    return step;
}

OfflineRig::OfflineRig(int deviceBlock, AudioEngineConfig config) : engine(config) {
    AudioDeviceOptions options;
    options.blockFrames = deviceBlock;
    options.sampleRate = config.sampleRate;
    Status opened = device.Open(engine, options);
    EXPECT_TRUE(opened.Ok()) << opened.Message();
}

// Closes the device while the engine it was opened with still exists.
OfflineRig::~OfflineRig() { device.Close(); }

size_t OfflineRig::RenderFrames(int frames) {
    const size_t first = left.size();
    std::span<const float> out = device.Render(frames);
    // The output is interleaved stereo; both vectors grow together, so one index fits either.
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        left.push_back(out[i]);
        right.push_back(out[i + 1]);
    }
    engine.CollectGarbage();
    return first;
}

size_t OfflineRig::Render(double seconds) {
    return RenderFrames(static_cast<int>(std::lround(seconds * device.SampleRate())));
}

Mixer* OfflineRig::LoadAssetMixer(const std::string& fileName) {
    Result<Mixer*> mixer = engine.LoadMixer(MixerAsset(fileName));
    EXPECT_TRUE(mixer.Ok()) << mixer.Message();
    // A failed load is recorded but does not stop the test, so callers may get null.
    return mixer.Ok() ? *mixer : nullptr;
}

}  // namespace clavis::audio::test
