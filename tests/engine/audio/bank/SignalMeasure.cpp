/*
 * Turns rendered PCM into numbers that tests can compare: levels, the strongest frequency and a
 * fingerprint of the sound. Mono cuts out a stretch of time and mixes its channels; Rms and the
 * spectral measures build on that, while Peak reads the raw samples of every channel. Spectra come
 * from PowerSpectrum, and ToDb puts powers on a scale that ends at a fixed floor.
 */
#include "SignalMeasure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "tests/support/Fft.h"

namespace clavis::audio::test {

using clavis::test::Fft;

namespace {

constexpr double kFloorDb = -60.0;

// Power spectrum of a Hann-windowed stretch, zero-padded to at least minSize.
std::vector<double> PowerSpectrum(const std::vector<double>& x, size_t minSize) {
    // The length is rounded up to a power of two: 48000 samples with a minSize of 32768 give
    // 65536. Zero-padding narrows the bin spacing.
    size_t n = 1;
    while (n < std::max(minSize, x.size())) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < x.size(); ++i) {
        double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(x.size()));
        a[i] = x[i] * w;
    }
    Fft(a);
    // Real input has a mirrored spectrum, so the lower half is enough. Callers recover the
    // transform length as twice the size of this vector.
    std::vector<double> power(n / 2);
    for (size_t i = 0; i < n / 2; ++i) power[i] = std::norm(a[i]);
    return power;
}

double ToDb(double power, double reference) {
    // Silence has no logarithm, and a silent reference cannot be divided by; both give the floor.
    if (power <= 0.0 || reference <= 0.0) return kFloorDb;
    return std::max(kFloorDb, 10.0 * std::log10(power / reference));
}

}  // namespace

std::vector<double> Mono(const ClipData& clip, double from, double to) {
    const size_t frames = clip.Frames();
    // Negative times are raised to 0 before the cast to an unsigned type, and times past the end
    // shrink to the clip, so an outlying stretch comes back empty.
    size_t begin = std::min(frames, static_cast<size_t>(std::max(0.0, from) * clip.sampleRate));
    size_t end = std::min(frames, static_cast<size_t>(std::max(0.0, to) * clip.sampleRate));
    std::vector<double> mono;
    for (size_t f = begin; f < end; ++f) {
        double sum = 0.0;
        for (int c = 0; c < clip.channels; ++c) sum += clip.samples[f * static_cast<size_t>(clip.channels) + static_cast<size_t>(c)];
        mono.push_back(sum / clip.channels / 32768.0);
    }
    return mono;
}

double Rms(const ClipData& clip, double from, double to) {
    std::vector<double> x = Mono(clip, from, to);
    if (x.empty()) return 0.0;
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

double Peak(const ClipData& clip) {
    // Widening to int first lets -32768 become 32768, which gives a peak of exactly 1.
    int peak = 0;
    for (int16_t s : clip.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak / 32768.0;
}

double PeakFrequency(const ClipData& clip, double from, double to, double lowHz, double highHz) {
    std::vector<double> power = PowerSpectrum(Mono(clip, from, to), 1 << 16);
    const double binHz = clip.sampleRate / (2.0 * static_cast<double>(power.size()));
    // The first and last bins are left out so that best - 1 and best + 1 exist below.
    size_t low = std::max<size_t>(1, static_cast<size_t>(lowHz / binHz));
    size_t high = std::min(power.size() - 2, static_cast<size_t>(highHz / binHz));
    size_t best = low;
    for (size_t i = low; i <= high; ++i)
        if (power[i] > power[best]) best = i;
    // Parabolic interpolation between the neighbouring bins (in dB).
    double a = ToDb(power[best - 1], 1.0), b = ToDb(power[best], 1.0), c = ToDb(power[best + 1], 1.0);
    // With levels 10, 20 and 16 dB the denominator is -14 and the offset 0.21 bins, towards the
    // louder neighbour. Three equal levels give 0 and keep the bin's centre.
    double denominator = a - 2.0 * b + c;
    double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double>(best) + offset) * binHz;
}

std::vector<double> Character(const ClipData& clip) {
    std::vector<double> fingerprint;

    std::vector<double> power = PowerSpectrum(Mono(clip, 0.0, 1.0), 1 << 15);
    const double binHz = clip.sampleRate / (2.0 * static_cast<double>(power.size()));
    std::vector<double> bands;
    // Each centre is a third of an octave above the last (63, 79.4, 100 Hz and so on), and edges a
    // sixth of an octave either side make neighbouring bands meet.
    for (double centre = 63.0; centre < 16000.0; centre *= std::pow(2.0, 1.0 / 3.0)) {
        double lowHz = centre / std::pow(2.0, 1.0 / 6.0), highHz = centre * std::pow(2.0, 1.0 / 6.0);
        double sum = 0.0;
        for (size_t i = static_cast<size_t>(lowHz / binHz); i < power.size() && i * binHz < highHz; ++i) sum += power[i];
        bands.push_back(sum);
    }
    double strongest = *std::max_element(bands.begin(), bands.end());
    for (double band : bands) fingerprint.push_back(ToDb(band, strongest));

    std::vector<double> steps;
    for (double t = 0.0; t < 2.0; t += 0.05) {
        // ToDb expects powers, so the level is squared. Steps beyond the end of a short clip have
        // level 0 and land on the floor, which keeps fingerprints equally long.
        double rms = Rms(clip, t, t + 0.05);
        steps.push_back(rms * rms);
    }
    double loudest = *std::max_element(steps.begin(), steps.end());
    for (double step : steps) fingerprint.push_back(ToDb(step, loudest));
    return fingerprint;
}

double CharacterDistance(const std::vector<double>& a, const std::vector<double>& b) {
    size_t n = std::min(a.size(), b.size());
    if (n == 0) return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(n));
}

}  // namespace clavis::audio::test
