/*
 * Analyses a mono mix of the held part of a note, and touches the stereo samples only once a loop
 * has been chosen. Make first rejects notes that are too short, too quiet or decaying, then fixes
 * the loop's end and scores possible starts against the waveform before that end. The cross-fade
 * comes last, so each early return leaves the caller's buffer as it was.
 */
#include "engine/audio/bank/SustainLoop.h"

#include <algorithm>
#include <cmath>

namespace clavis::audio {

namespace {

constexpr size_t kMatchFrames = 1024;      // waveform compared before each candidate
constexpr size_t kMostCandidates = 1500;   // evenly thinned beyond this (noisy sounds)
constexpr double kQuiet = 1e-4;            // RMS below this: nothing to loop

double Rms(const std::vector<float>& mono, size_t begin, size_t end) {
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += double(mono[i]) * mono[i];
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0.0;
}

// Needs i >= 1, since it reads the sample before i.
bool UpwardCrossing(const std::vector<float>& mono, size_t i) { return mono[i - 1] < 0.0f && mono[i] >= 0.0f; }

}  // namespace

std::optional<SustainLoop> SustainLoop::Make(std::vector<float>& stereo, size_t holdFrames, int sampleRate,
                                             size_t steadyFrom) {
    const size_t frames = stereo.size() / 2;
    const auto at = [&](double seconds) { return static_cast<size_t>(seconds * sampleRate); };
    const size_t attack = steadyFrom > 0 ? steadyFrom : at(kAttackSeconds);
    const size_t crossfade = at(kCrossfadeSeconds);
    holdFrames = std::min(holdFrames, frames);
    // Also keeps the unsigned subtractions below from wrapping. At 48000 Hz a note needs 2400 +
    // 28800 + 48000 + 1024 = 80224 held frames.
    if (holdFrames < at(kMarginSeconds) + attack + at(kMinLoopSeconds) + kMatchFrames) return std::nullopt;

    std::vector<float> mono(holdFrames);
    for (size_t i = 0; i < holdFrames; ++i) mono[i] = stereo[2 * i] + stereo[2 * i + 1];

    // Steady or decaying?
    const size_t lastEnd = holdFrames - at(kMarginSeconds);
    const double early = Rms(mono, attack, std::min(lastEnd, attack + at(0.5)));
    const double late = Rms(mono, lastEnd - at(0.5), lastEnd);
    // The kQuiet test is needed beside the ratio: with early at 0, no late level could fall below
    // it. With early at 0.2, a late level under 0.06 counts as decay.
    if (early < kQuiet || late < kSteadyRatio * early) return std::nullopt;

    size_t end = lastEnd;
    while (end > attack && !UpwardCrossing(mono, end)) --end;
    // Leaves room before the start for both the match window and the cross-fade source, so neither
    // reaches back into the attack.
    const size_t earliest = std::max(attack + std::max(kMatchFrames, crossfade), end > at(kMaxLoopSeconds) ? end - at(kMaxLoopSeconds) : 0);
    const size_t latest = end > at(kMinLoopSeconds) ? end - at(kMinLoopSeconds) : 0;
    if (latest <= earliest) return std::nullopt;

    std::vector<size_t> candidates;
    for (size_t i = earliest; i <= latest; ++i)
        if (UpwardCrossing(mono, i)) candidates.push_back(i);
    if (candidates.empty()) return std::nullopt;
    if (candidates.size() > kMostCandidates) {
        std::vector<size_t> thinned;
        // Picks at even spacing: of 3000 candidates, k * 3000 / 1500 takes every second one.
        for (size_t k = 0; k < kMostCandidates; ++k) thinned.push_back(candidates[k * candidates.size() / kMostCandidates]);
        candidates.swap(thinned);
    }

    const float* target = mono.data() + end - kMatchFrames;
    double targetEnergy = 0;
    for (size_t j = 0; j < kMatchFrames; ++j) targetEnergy += double(target[j]) * target[j];
    // Below any possible score, so the first candidate with energy is accepted. A start of 0 can
    // mean "none" because candidates begin at kMatchFrames or later.
    double bestScore = -2.0;
    size_t start = 0;
    for (size_t candidate : candidates) {
        const float* window = mono.data() + candidate - kMatchFrames;
        double dot = 0, energy = 0;
        for (size_t j = 0; j < kMatchFrames; ++j) {
            dot += double(window[j]) * target[j];
            energy += double(window[j]) * window[j];
        }
        if (energy <= 0 || targetEnergy <= 0) continue;
        const double correlation = dot / std::sqrt(energy * targetEnergy);
        const double levels = std::min(energy, targetEnergy) / std::max(energy, targetEnergy);
        // Energy goes with the square of amplitude, hence the root: the same shape at half the
        // amplitude has levels 0.25 and scores 0.5.
        const double score = correlation * std::sqrt(levels);
        if (score > bestScore) {
            bestScore = score;
            start = candidate;
        }
    }
    if (start == 0) return std::nullopt;

    // Cross-fade the end of the loop into what precedes its start (equal gain: the
    // two are alike, so their sum keeps the level).
    for (size_t i = 0; i < crossfade; ++i) {
        // Reaches exactly 1 at the last step, so frame end - 1 becomes a copy of frame start - 1.
        const float t = static_cast<float>(i + 1) / static_cast<float>(crossfade);
        const size_t to = end - crossfade + i;
        const size_t from = start - crossfade + i;
        for (int c = 0; c < 2; ++c) stereo[2 * to + c] = (1.0f - t) * stereo[2 * to + c] + t * stereo[2 * from + c];
    }
    return SustainLoop{start, end};
}

}  // namespace clavis::audio
