#pragma once

namespace clavis::audio::detail {

// Element-wise loops of the effects, vectorised with AVX2 when the processor has it.
// Audio thread; no allocation. No two pointers of one call may overlap unless said.

// The allpass step over a run in which the line is read before it is written:
// y = line[i] - io[i]; line[i] = io[i] + line[i] * feedback; io[i] = y.
void AllpassRun(float* line, float* io, int frames, float feedback);

// out[i] = a[i] + (a[i + 1] - a[i]) * fraction: a constant fractional delay tap.
void FractionalTap(const float* a, float fraction, float* out, int frames);

// out[i] = in[i] + x[i] * gain.
void MultiplyAdd(float* out, const float* in, const float* x, float gain, int frames);

// io[i] += (gain + i * step) * x[i].
void AddRamped(float* io, const float* x, float gain, float step, int frames);

// Eight samples of both flanger channels from ring index `write`. In channel c,
// sample j reads the ring at write + j - (delay[c] + j * delayStep[c]), linearly
// interpolated, writes io[c][j] + read * feedback at write + j, and adds
// (wet + j * wetStep) * read to io[c][j]. False, with nothing done, when the group
// touches the end of a ring or would read what it writes, or without AVX2: the
// caller then does these eight samples itself.
bool FlangeGroup(float* const ring[2], int size, int write, float* const io[2], const float delay[2],
                 const float delayStep[2], float feedback, float wet, float wetStep);

}  // namespace clavis::audio::detail
