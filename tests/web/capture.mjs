// A capture tap on the page's sound: every node the page connects to its output is
// also fed to a recorder, so that a test hears what the page played. Installed before
// the page's own scripts (an init script); it changes nothing the page hears.
export function installCaptureTap() {
  const connect = AudioNode.prototype.connect;
  const capture = { rate: 0, blocks: [], frames: 0, firstSoundAt: null };
  window.clavisCapture = capture;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode && !this.clavisTap) {
      const context = this.context;
      if (!context.clavisTap) {
        const tap = context.createScriptProcessor(1024, 2, 2);
        tap.clavisTap = true;
        capture.rate = context.sampleRate;
        tap.onaudioprocess = (event) => {
          const left = event.inputBuffer.getChannelData(0), right = event.inputBuffer.getChannelData(1);
          const mono = new Float32Array(left.length);
          let loud = false;
          for (let i = 0; i < mono.length; ++i) {
            mono[i] = (left[i] + right[i]) / 2;
            if (Math.abs(mono[i]) > 1e-3) loud = true;
          }
          if (loud && capture.firstSoundAt === null) capture.firstSoundAt = performance.now();
          capture.blocks.push(mono);
          capture.frames += mono.length;
        };
        connect.call(tap, context.destination);
        context.clavisTap = tap;
      }
      connect.call(this, context.clavisTap);
    }
    return connect.call(this, target, ...rest);
  };
  // The frames recorded since `from` (a count of frames), as a plain array.
  capture.since = (from) => {
    const out = [];
    let at = 0;
    for (const block of capture.blocks) {
      for (let i = 0; i < block.length; ++i, ++at) if (at >= from) out.push(block[i]);
    }
    return out;
  };
}

// The fundamental of `samples` near `expectedHz`: the strongest normalised
// autocorrelation peak between 0.6 and 1.6 times the expected period (so an octave
// is never taken for the note, but any other semitone is found), refined by a parabola.
export function pitchNear(samples, rate, expectedHz) {
  const expected = rate / expectedHz;
  const low = Math.floor(expected * 0.6), high = Math.ceil(expected * 1.6);
  const n = samples.length - high;
  if (n < expected * 4) throw new Error(`too little sound to find a pitch (${samples.length} frames)`);
  const score = (lag) => {
    let cross = 0, energy = 0;
    for (let i = 0; i < n; ++i) {
      cross += samples[i] * samples[i + lag];
      energy += samples[i] * samples[i] + samples[i + lag] * samples[i + lag];
    }
    return energy > 0 ? (2 * cross) / energy : 0;
  };
  const scores = [];
  let best = low;
  for (let lag = low; lag <= high; ++lag) {
    scores[lag] = score(lag);
    if (scores[lag] > scores[best]) best = lag;
  }
  let period = best;
  if (best > low && best < high) {
    const a = scores[best - 1], b = scores[best], c = scores[best + 1];
    const bend = a - 2 * b + c;
    if (bend < 0) period = best + (0.5 * (a - c)) / bend;
  }
  return { hz: rate / period, clarity: scores[best] };
}

export const cents = (hz, expectedHz) => 1200 * Math.log2(hz / expectedHz);
export const noteHz = (note) => 440 * Math.pow(2, (note - 69) / 12);
export const rms = (samples) => Math.sqrt(samples.reduce((sum, v) => sum + v * v, 0) / Math.max(1, samples.length));

// How much faster `played` runs through `original` (both from their starts): the
// factor whose time-scaled loudness curve (RMS over 20 ms) best follows the played
// one, searched from 0.5 to 2 (and over a start up to 60 ms late, a stretcher's delay).
export function speedAgainst(played, original, rate) {
  const hop = Math.round(0.02 * rate);
  const envelope = (s) => Array.from({ length: Math.floor(s.length / hop) }, (_, k) => rms(s.subarray(k * hop, (k + 1) * hop)));
  const p = envelope(Float32Array.from(played)), o = envelope(Float32Array.from(original));
  const correlation = (a, b) => {
    const n = Math.min(a.length, b.length);
    const ma = a.slice(0, n).reduce((x, y) => x + y, 0) / n, mb = b.slice(0, n).reduce((x, y) => x + y, 0) / n;
    let ab = 0, aa = 0, bb = 0;
    for (let i = 0; i < n; ++i) { ab += (a[i] - ma) * (b[i] - mb); aa += (a[i] - ma) ** 2; bb += (b[i] - mb) ** 2; }
    return ab / Math.sqrt(aa * bb || 1);
  };
  let best = { factor: 0, score: -2 };
  for (let factor = 0.5; factor <= 2.0001; factor += 0.01) {
    for (let late = 0; late <= 3; ++late) {
      const scaled = [];
      for (let k = late; k < p.length; ++k) {
        const at = (k - late) * factor;
        if (Math.ceil(at) >= o.length) break;
        const i = Math.floor(at), f = at - i;
        scaled.push(o[i] * (1 - f) + o[Math.min(i + 1, o.length - 1)] * f);
      }
      if (scaled.length < p.length / 2) continue;
      const score = correlation(p.slice(late, late + scaled.length), scaled);
      if (score > best.score) best = { factor, score };
    }
  }
  return best;
}

// How far (in cents) the spectrum of `played` lies from that of `original`: each is
// the power averaged over 8192-frame Hann windows, read at 1/40-octave steps from
// 150 Hz to 5 kHz, and the shift that lines their logarithms up best wins (within
// ±1200 cents).
export function pitchShiftCents(played, original, rate) {
  const size = 8192, binsPerOctave = 40, low = 150;
  const bins = Math.floor(Math.log2(5000 / low) * binsPerOctave);
  const spectrum = (samples) => {
    const power = new Float64Array(size / 2);
    for (let start = 0; start + size <= samples.length; start += size / 2) {
      const re = new Float64Array(size), im = new Float64Array(size);
      for (let i = 0; i < size; ++i) re[i] = samples[start + i] * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / size));
      fft(re, im);
      for (let k = 0; k < size / 2; ++k) power[k] += re[k] * re[k] + im[k] * im[k];
    }
    return Array.from({ length: bins }, (_, b) => {
      const at = (low * Math.pow(2, b / binsPerOctave) * size) / rate, k = Math.floor(at), f = at - k;
      return Math.log10(power[k] * (1 - f) + power[k + 1] * f + 1e-12);
    });
  };
  const a = spectrum(played), b = spectrum(original);
  let best = { cents: 0, score: -Infinity };
  for (let shift = -binsPerOctave; shift <= binsPerOctave; ++shift) {
    let score = 0, n = 0;
    for (let i = 0; i < bins; ++i) {
      const j = i - shift;
      if (j < 0 || j >= bins) continue;
      score -= (a[i] - b[j]) ** 2;
      ++n;
    }
    score /= n;
    if (score > best.score) best = { cents: (shift * 1200) / binsPerOctave, score };
  }
  return best.cents;
}

// In-place radix-2 FFT (length a power of two).
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) { [re[i], re[j]] = [re[j], re[i]]; [im[i], im[j]] = [im[j], im[i]]; }
  }
  for (let length = 2; length <= n; length <<= 1) {
    const angle = (-2 * Math.PI) / length;
    for (let i = 0; i < n; i += length) {
      for (let k = 0; k < length / 2; ++k) {
        const wr = Math.cos(angle * k), wi = Math.sin(angle * k);
        const xr = re[i + k + length / 2] * wr - im[i + k + length / 2] * wi;
        const xi = re[i + k + length / 2] * wi + im[i + k + length / 2] * wr;
        re[i + k + length / 2] = re[i + k] - xr; im[i + k + length / 2] = im[i + k] - xi;
        re[i + k] += xr; im[i + k] += xi;
      }
    }
  }
}
