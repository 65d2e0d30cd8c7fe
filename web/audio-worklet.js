// Plays the blocks the program renders on the page's main thread (WorkletAudioDevice):
// each block is the left channel's frames and then the right one's. After each render
// quantum it asks for what it played, so that it keeps `ahead` frames in hand beyond
// the quantum to come; the page answers each request at once. What it holds is the
// time a new note waits, so it holds little: when the page was too busy to answer in
// time (a gap: silence until the blocks come), it keeps a quantum more in hand, up to
// a tenth of a second, and after each second without a gap a quantum less, down to
// where it started.
"use strict";
class ClavisOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.least = this.ahead = options.processorOptions.ahead;
    this.most = Math.ceil(sampleRate / 10);
    this.blocks = [];
    this.read = 0;  // frames of blocks[0] played
    this.held = 0;  // frames here, not played yet
    this.asked = 0;  // frames asked for, not here yet
    this.gaps = 0;  // quanta short of frames, in a row counted once
    this.short = false;  // the last quantum was one
    this.sinceGap = 0;  // quanta
    this.playing = false;  // a block arrived: from then on a short quantum is a gap
    this.port.onmessage = (event) => {
      const block = event.data;
      this.blocks.push(block);
      this.held += block.length >> 1;
      this.asked -= block.length >> 1;
      this.playing = true;
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1];
    const n = left.length;
    let done = 0;
    while (done < n && this.blocks.length > 0) {
      const block = this.blocks[0], frames = block.length >> 1;
      const take = Math.min(n - done, frames - this.read);
      left.set(block.subarray(this.read, this.read + take), done);
      right.set(block.subarray(frames + this.read, frames + this.read + take), done);
      done += take;
      this.read += take;
      this.held -= take;
      if (this.read === frames) {
        this.blocks.shift();
        this.read = 0;
      }
    }
    if (done < n) {
      left.fill(0, done);
      right.fill(0, done);
      if (this.playing && !this.short) {
        this.gaps++;
        this.ahead = Math.min(this.ahead + n, this.most);
      }
      this.short = true;
      this.sinceGap = 0;
    } else {
      this.short = false;
      if (++this.sinceGap * n >= sampleRate && this.ahead > this.least) {
        this.ahead = Math.max(this.ahead - n, this.least);
        this.sinceGap = 0;
      }
    }
    const want = this.ahead + n - this.held - this.asked;
    if (want > 0) {
      this.asked += want;
      this.port.postMessage({ frames: want, gaps: this.gaps, ahead: this.ahead });
    }
    return true;
  }
}
registerProcessor("clavis-output", ClavisOutput);
