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
    static float LargestStep(const std::vector<float>& x, size_t begin, size_t end) {
        float largest = 0;
        for (size_t i = begin + 1; i < end && i < x.size(); ++i) largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
        return largest;
    }
};

}  // namespace clavis::test
