#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace clavis::test {

// Measurements on rendered mono audio (the left channel, or a mix).
struct AudioAnalysis {
    // Power at one frequency (Goertzel), over samples [begin, end).
    static double PowerAt(const std::vector<float>& x, int rate, double hz, size_t begin, size_t end) {
        double w = 2.0 * M_PI * hz / rate, c = 2.0 * std::cos(w), s1 = 0, s2 = 0;
        for (size_t i = begin; i < end && i < x.size(); ++i) {
            double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i - begin) / double(end - begin));
            double s0 = x[i] * hann + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    }
    // The frequency of the strongest component between lo and hi, to about 0.1 Hz.
    static double PeakHz(const std::vector<float>& x, int rate, double lo, double hi, size_t begin, size_t end) {
        double best = lo, bestPower = -1;
        for (double hz = lo; hz <= hi; hz += 1.0) {
            double p = PowerAt(x, rate, hz, begin, end);
            if (p > bestPower) { bestPower = p; best = hz; }
        }
        double fine = best;
        for (double hz = best - 1.0; hz <= best + 1.0; hz += 0.05) {
            double p = PowerAt(x, rate, hz, begin, end);
            if (p > bestPower) { bestPower = p; fine = hz; }
        }
        return fine;
    }
    static double Rms(const std::vector<float>& x, size_t begin, size_t end) {
        double sum = 0;
        size_t n = 0;
        for (size_t i = begin; i < end && i < x.size(); ++i, ++n) sum += double(x[i]) * x[i];
        return n ? std::sqrt(sum / n) : 0.0;
    }
    // Largest absolute value between the samples too: 4x oversampled with a long
    // windowed sinc (±32 samples), as a meter of inter-sample peaks does.
    static double TruePeak(const std::vector<float>& x, size_t begin = 0, size_t end = static_cast<size_t>(-1)) {
        constexpr int kHalf = 32;
        end = std::min(end, x.size());
        double peak = 0;
        double taps[3][2 * kHalf];
        for (int p = 1; p <= 3; ++p) {
            for (int j = 0; j < 2 * kHalf; ++j) {
                double d = p / 4.0 - (j - (kHalf - 1));
                double sinc = std::sin(M_PI * d) / (M_PI * d);
                double w = 0.5 + 0.5 * std::cos(M_PI * d / (kHalf + 1));
                taps[p - 1][j] = sinc * w;
            }
        }
        for (size_t i = begin; i < end; ++i) {
            peak = std::max(peak, double(std::fabs(x[i])));
            if (i < kHalf - 1 || i + kHalf >= x.size()) continue;
            for (auto& phase : taps) {
                double sum = 0;
                for (int j = 0; j < 2 * kHalf; ++j) sum += phase[j] * x[i - (kHalf - 1) + j];
                peak = std::max(peak, std::fabs(sum));
            }
        }
        return peak;
    }
    static float LargestStep(const std::vector<float>& x, size_t begin, size_t end) {
        float largest = 0;
        for (size_t i = begin + 1; i < end && i < x.size(); ++i) largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
        return largest;
    }
};

}  // namespace clavis::test
