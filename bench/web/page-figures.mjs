// The page's figures, measured in Debian's chromium against build/web served from this
// machine (make web first; run with node bench/web/page-figures.mjs, or with
// CLAVIS_BENCH_OUTPUT="script processor" for a browser without audio worklets):
//  - the program's size: clavis.wasm, clavis.js and page.js, gzip-compressed;
//  - the sample pack: all of it, and the largest instrument's share;
//  - page load to playable: from navigation to the first instrument's notes in;
//  - each further instrument: from its button's touch to its notes in;
//  - touch to sound, the first touch (which starts the sound) and later ones: a key's
//    touch to its first loud frame at the output (a tap on the audio clock), and the
//    output latency the browser reports on top;
//  - memory with three instruments loaded: the program's memory and the script heap.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

import { centre, dismissDialogues, dump, launch, waitReady, waitForScene } from "../../tests/web/browser.mjs";
import { serve } from "../../tests/web/serve.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(process.env.CLAVIS_WEB_DIR || join(here, "../../build/web"));
const mib = (bytes) => (bytes / 1048576).toFixed(2) + " MiB";

function folderBytes(folder) {
  let total = 0;
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    total += statSync(path).isDirectory() ? folderBytes(path) : statSync(path).size;
  }
  return total;
}

const program = ["clavis.wasm", "clavis.js", "page.js"].reduce((sum, f) => sum + gzipSync(readFileSync(join(root, f)), { level: 9 }).length, 0);
console.log(`program (wasm + js, gzip -9): ${mib(program)}`);
const packs = join(root, "packs");
// Loops/ holds the loops, each fetched when it is chosen; every other folder is an instrument.
const shares = readdirSync(packs).filter((n) => n !== "Loops" && statSync(join(packs, n)).isDirectory())
  .map((n) => [n, folderBytes(join(packs, n))]);
shares.sort((a, b) => b[1] - a[1]);
console.log(`sample pack: ${mib(folderBytes(packs))} for ${shares.length} instruments and the loops (${mib(folderBytes(join(packs, "Loops")))}); ` +
            `largest instrument ${shares[0][0]} ${mib(shares[0][1])}`);

// The tap is a worklet beside the page's output: it notes, on the audio clock, the
// first loud frame after a touch; a touch notes the clock's time. Both are the
// context's currentTime; the page sees it move in the steps of the browser's output
// callback (its baseLatency, 10 ms here), so a touch is placed up to that much early.
function timing(hideWorklets) {
  const connect = AudioNode.prototype.connect;
  const Tap = window.AudioWorkletNode;
  // As a browser without worklets, for the ScriptProcessor's figures (the tap keeps its own).
  if (hideWorklets) delete window.AudioWorkletNode;
  const seen = { touchAt: null, soundAt: null, context: null, tapped: false };
  window.clavisTiming = seen;
  window.addEventListener("touchstart", () => {
    if (seen.context) { seen.touchAt = seen.context.currentTime; seen.soundAt = null; }
  }, { capture: true });
  const source = `registerProcessor("clavis-timing-tap", class extends AudioWorkletProcessor {
    process(inputs) {
      const left = inputs[0] && inputs[0][0];
      if (left) {
        const loud = left.findIndex((v) => Math.abs(v) > 1e-3);
        if (loud >= 0) this.port.postMessage(currentTime + loud / sampleRate);
      }
      return true;
    }
  });`;
  const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode && !seen.tapped) {
      seen.tapped = true;
      const context = this.context, from = this;
      seen.context = context;
      context.audioWorklet.addModule(url).then(() => {
        const tap = new Tap(context, "clavis-timing-tap", { numberOfOutputs: 0 });
        tap.port.onmessage = (event) => {
          if (seen.touchAt !== null && seen.soundAt === null && event.data >= seen.touchAt - 0.2) seen.soundAt = event.data;
        };
        connect.call(from, tap);
      });
    }
    return connect.call(this, target, ...rest);
  };
}

const server = await serve(root);
const browser = await launch();
const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true, isMobile: true });
await context.addInitScript(timing, process.env.CLAVIS_BENCH_OUTPUT === "script processor");
const page = await context.newPage();
page.on("crash", () => console.log("the page crashed"));
page.on("pageerror", (e) => console.log("page error:", String(e)));
// "ready": the instrument plays (from its notes' starts, where those come first);
// "whole": its whole notes are in too.
const readyTimes = [], wholeTimes = [];
page.on("console", (m) => {
  const found = /sample pack: (\S+) (ready|whole) \(\d+ notes in (\d+) ms/.exec(m.text());
  if (found) (found[2] === "ready" ? readyTimes : wholeTimes).push({ name: found[1], ms: Number(found[3]), at: Date.now() });
});
const wholeAfter = (name) => {
  const whole = wholeTimes.find((w) => w.name === name);
  return whole ? `, whole notes after ${whole.ms} ms` : "";
};
const start = Date.now();
await page.goto(server.url);
while (readyTimes.length === 0) await page.waitForTimeout(20);
await waitReady(page);
await dismissDialogues(page, true);
console.log(`page load to playable (${readyTimes[0].name}): ${readyTimes[0].at - start} ms (its notes: ${readyTimes[0].ms} ms${wholeAfter(readyTimes[0].name)})`);

const cdp = await context.newCDPSession(page);
// The keys' places, read once: a dump is long work for the page, which a touch's
// sound would then wait behind.
const keysAt = new Map();
for (const o of (await dump(page)).objects)
  if (o.components.KeyScript) keysAt.set(o.components.KeyScript.note, centre({ objects: [o] }, o.path));
const touchKey = async (note) => {
  const at = keysAt.get(note);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: at.x, y: at.y, id: 1 }] });
  await page.waitForTimeout(400);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await page.waitForTimeout(600);
};
const touchToSound = () => page.evaluate(() => ({
  lag: (window.clavisTiming.soundAt - window.clavisTiming.touchAt) * 1000,
  latency: (window.clavisTiming.context.outputLatency || 0) * 1000 + window.clavisTiming.context.baseLatency * 1000,
  quantum: (128 / window.clavisTiming.context.sampleRate) * 1000,
  output: Module.audioOutput ? Module.audioOutput() : { kind: "?" },
}));
const describeOutput = ({ output }) =>
  `through the ${output.kind}` + (output.kind === "worklet" ? ` (${output.ahead} frames in hand, ${output.gaps} gaps so far)` : "");
await touchKey(60);  // the first touch starts the sound
const first = await touchToSound();
console.log(`first touch to sound: ${first.lag.toFixed(1)} ms at the tap (target: one quantum, ${first.quantum.toFixed(1)} ms), ` +
            `plus ${first.latency.toFixed(1)} ms the browser reports for its output; ${describeOutput(first)}`);
const lags = [];
let last = first;
for (const note of [60, 62, 64, 65, 67, 69, 71, 72]) {
  await touchKey(note);
  last = await touchToSound();
  lags.push(last.lag);
}
lags.sort((a, b) => a - b);
console.log(`touch to sound, 8 more touches: median ${lags[4].toFixed(1)} ms at the tap (${lags[0].toFixed(1)}–${lags[7].toFixed(1)}), ` +
            `plus ${last.latency.toFixed(1)} ms; ${describeOutput(last)}`);

const choose = async (family, name) => {
  let dumped = await dump(page);
  const tab = "/Canvas/TopBar/Tabs/Instruments";
  const button = `/Canvas/Panels/Instruments/Body/Content/${family}/Grid/${name}`;
  const onScreen = (d) => {
    const found = d.objects.find((o) => o.path === button);
    const [x, y] = found?.components.RectTransform.screenRect || [-1, -1];
    return found?.activeInHierarchy && x >= 0 && x < 1280 && y >= 0 && y < 720;
  };
  if (!onScreen(dumped)) {
    const at = centre(dumped, tab);
    await page.touchscreen.tap(at.x, at.y);
    await page.waitForTimeout(700);
    dumped = await dump(page);
  }
  const before = readyTimes.length;
  const at = centre(dumped, button);
  const touched = Date.now();
  await page.touchscreen.tap(at.x, at.y);
  while (readyTimes.length === before) {
    if (Date.now() - touched > 15000) throw new Error(`${name} did not load`);
    await page.waitForTimeout(10);
  }
  const ready = readyTimes.at(-1);
  await page.waitForTimeout(1500);
  console.log(`further instrument ${name}: ${ready.at - touched} ms from the touch (its notes: ${ready.ms} ms${wholeAfter(name)})`);
};
await choose("Pianos", "Piano3");
await choose("Flutes", "Flute2");
await page.waitForTimeout(1000);
const memory = await page.evaluate(() => ({ wasm: Module.HEAP8.buffer.byteLength }));
await cdp.send("Performance.enable");
const metrics = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
console.log(`memory with three instruments (Piano1, Piano3, Flute2): program ${mib(memory.wasm)}, script heap ${mib(metrics.JSHeapUsedSize || 0)}`);
await browser.close();
await server.close();
