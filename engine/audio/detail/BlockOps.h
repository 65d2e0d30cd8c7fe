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

}  // namespace clavis::audio::detail
