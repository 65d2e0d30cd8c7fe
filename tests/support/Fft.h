/*
 * Computes the forward discrete Fourier transform, without scaling, by reordering the input and
 * then combining ever longer blocks.
 */
#pragma once
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

namespace clavis::test {

// In-place radix-2 FFT; the size must be a power of two. For measuring rendered audio.
inline void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // j counts with its bits reversed, carrying from the top bit down: for n = 8 it runs 4, 2, 6,
    // 1 and so on. Testing i < j swaps each pair once; a second swap would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> root(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= root;
            }
        }
    }
}

}  // namespace clavis::test
