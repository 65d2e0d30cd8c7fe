/*
 * Feeds one stream of pseudo-random samples through ProcessCombs and through sixteen simple
 * ring-buffer combs, and compares the two outputs frame by frame. Both sides start from silence
 * with equal lengths, feedback and damping, and both carry their state from block to block, so a
 * mistake at a wrap or block edge shows up as a difference. The largest error over the whole run
 * is checked once, at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/detail/CombBank.h"

namespace clavis::audio::detail {
namespace {

// The plain ring-buffer comb that the bank must match, one sample at a time.
struct ReferenceComb {
    std::vector<float> ring;
    size_t index = 0;
    float state = 0.0f;
    // The slot is read before it is overwritten, so a sample written now comes back ring.size()
    // steps later: 37 steps for the shortest line.
    float Step(float x, float feedback, float damp1, float damp2) {
        const float y = ring[index];
        state = y * damp2 + state * damp1;
        ring[index] = x + state * feedback;
        index = (index + 1) % ring.size();
        return y;
    }
};

TEST(CombBank, MatchesPlainRingCombsAcrossWrapsAndOddBlocks) {
    const int lengths[2][8] = {{37, 41, 43, 47, 53, 59, 61, 67}, {40, 44, 46, 50, 56, 62, 64, 70}};
    std::vector<float> lines[2][8];
    CombBank banks[2];
    ReferenceComb reference[2][8];
    for (int b = 0; b < 2; ++b) {
        banks[b].damp1 = 0.3f;
        banks[b].damp2 = 0.7f;
        for (int j = 0; j < 8; ++j) {
            lines[b][j].assign(lengths[b][j] + CombBank::kPadding, 0.0f);
            banks[b].lines[j] = lines[b][j].data();
            banks[b].lengths[j] = lengths[b][j];
            banks[b].feedback[j] = 0.8f + 0.01f * j;
            reference[b][j].ring.assign(lengths[b][j], 0.0f);
        }
    }
    // Blocks no longer than the shortest line, in sizes that hit every alignment.
    const int blocks[] = {8, 16, 3, 29, 37, 1, 24, 13, 32, 7};
    std::vector<float> input(64), out[2] = {std::vector<float>(64), std::vector<float>(64)};
    uint32_t noise = 7;
    double worst = 0.0;
    // Ten rounds make 170 frames, so 200 rounds make 3400 and even the longest line, 70, wraps 48
    // times.
    for (int round = 0; round < 200; ++round) {
        const int frames = blocks[round % 10];
        for (int i = 0; i < frames; ++i) {
            noise = noise * 1664525u + 1013904223u;
            input[i] = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
        }
        ProcessCombs(banks[0], banks[1], input.data(), out[0].data(), out[1].data(), frames);
        for (int i = 0; i < frames; ++i) {
            for (int b = 0; b < 2; ++b) {
                float sum = 0.0f;
                for (int j = 0; j < 8; ++j) sum += reference[b][j].Step(input[i], banks[b].feedback[j], 0.3f, 0.7f);
                worst = std::max(worst, static_cast<double>(std::abs(out[b][i] - sum)));
            }
        }
    }
    EXPECT_LT(worst, 1e-4);
}

}  // namespace
}  // namespace clavis::audio::detail
