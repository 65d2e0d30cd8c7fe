#pragma once
#include <vector>

#include "engine/audio/ClipData.h"

namespace clavis::audio::test {

// Measurements of rendered PCM for the bank's tests and benchmarks. Times in
// seconds from the start of the clip; levels of the mono mix, full scale 1.

std::vector<double> Mono(const ClipData& clip, double from, double to);

double Rms(const ClipData& clip, double from, double to);
double Peak(const ClipData& clip);

// The frequency (Hz) of the strongest spectral line between lowHz and highHz.
double PeakFrequency(const ClipData& clip, double from, double to, double lowHz, double highHz);

// A fingerprint of a sound's character: the spectrum in third-octave bands
// (dB relative to the strongest band) followed by the envelope in 50 ms steps
// over the first 2 s (dB relative to the loudest step), floors at -60 dB.
std::vector<double> Character(const ClipData& clip);

// Root-mean-square difference of two fingerprints, in dB.
double CharacterDistance(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace clavis::audio::test
