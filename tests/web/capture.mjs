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
