// What the page plays, heard through a capture tap on its output: the keys at their
// pitch (through each way the page has of playing), chords, an instrument loaded when
// it is chosen (and only then), a held key let go when the page is hidden, a pack
// file that cannot be had, a loop at the tempo the slider sets.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { centre, dismissDialogues, dump, object, servedPage, waitForScene, waitReady } from "./browser.mjs";
import { cents, installCaptureTap, noteHz, pitchNear, pitchShiftCents, rms, speedAgainst } from "./capture.mjs";

const served = servedPage();

const keyFor = (dumped, note) =>
  dumped.objects.find((o) => o.components.KeyScript && o.activeInHierarchy && o.components.KeyScript.note === note)?.path;
const clipOf = (dumped, path) => object(dumped, path).components.AudioSource?.clip;

// A page with the tap, loaded, its dialogues answered, its sound started by a first
// touch outside the keys, and its first instrument in. `files` lists every pack file
// the page asked for.
async function soundPage({ width = 1280, height = 720, route, waitLoaded = true, answer = true, initScript } = {}) {
  // Routes do not see what a service worker fetches.
  const context = await served.browser.newContext({ viewport: { width, height }, hasTouch: true, isMobile: true,
                                             serviceWorkers: route ? "block" : "allow" });
  await context.addInitScript(installCaptureTap);
  if (initScript) await context.addInitScript(initScript);
  if (route) await context.route(route.pattern, route.handler);
  const page = await context.newPage();
  const files = [];
  page.on("request", (request) => {
    const path = new URL(request.url()).pathname;
    if (path.includes("/packs/")) files.push(path.slice(path.indexOf("/packs/") + 7));
  });
  const loaded = waitLoaded && page.waitForEvent("console", { predicate: (m) => /sample pack: \S+ ready/.test(m.text()), timeout: 30000 });
  await page.goto(served.server.url);
  await waitReady(page);
  if (answer) await dismissDialogues(page, true);
  if (waitLoaded) await loaded;
  const cdp = await context.newCDPSession(page);
  return { context, page, files, cdp };
}

// Holds fingers on the keys of `notes` for `ms`, and gives back what the page played
// from the touch on.
async function hold({ page, cdp }, notes, ms = 700) {
  const dumped = await dump(page);
  const points = notes.map((note, i) => {
    const key = keyFor(dumped, note);
    assert.ok(key, `the key of note ${note} is on the screen`);
    const at = centre(dumped, key);
    return { x: at.x, y: at.y, id: i + 1 };
  });
  const from = await page.evaluate(() => window.clavisCapture.frames);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: points });
  await page.waitForTimeout(ms);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  const samples = await page.evaluate((at) => window.clavisCapture.since(at), from);
  const rate = await page.evaluate(() => window.clavisCapture.rate);
  return { samples, rate };
}

// The sound from its onset on (the first loud frame) for `seconds`.
function afterOnset(samples, rate, seconds, skip = 0.05) {
  const onset = samples.findIndex((v) => Math.abs(v) > 1e-3);
  assert.ok(onset >= 0, "the page played something");
  const start = onset + Math.round(skip * rate);
  return samples.slice(start, start + Math.round(seconds * rate));
}

// The pitch a pack file holds, decoded by the browser as the page decodes it: the
// instruments' own tuning (a piano's stretched partials, a SoundFont's tuning) is
// what the keys must play, within 10 cents.
async function packPitch(page, file, rate, expectedHz, seconds) {
  const samples = await page.evaluate(async ([file, rate]) => {
    const body = await (await fetch("packs/" + file)).arrayBuffer();
    const decoded = await new OfflineAudioContext(1, 1, rate).decodeAudioData(body);
    const left = decoded.getChannelData(0), right = decoded.getChannelData(decoded.numberOfChannels - 1);
    return Array.from(left, (v, i) => (v + right[i]) / 2);
  }, [file, rate]);
  return pitchNear(afterOnset(samples, rate, seconds), rate, expectedHz).hz;
}

// Checks that the page played `note` of `instrument` at the pitch of its pack file
// (and so within a semitone's half of the note's own frequency).
async function assertPitch(page, instrument, note, { samples, rate }, seconds = 0.3) {
  const nominal = noteHz(note);
  const played = pitchNear(afterOnset(samples, rate, seconds), rate, nominal).hz;
  const held = await packPitch(page, `${instrument}/${note}.opus`, rate, nominal, seconds);
  assert.ok(Math.abs(cents(held, nominal)) < 50, `${instrument}/${note}.opus holds ${held.toFixed(2)} Hz, not note ${note}`);
  const off = cents(played, held);
  assert.ok(Math.abs(off) <= 10, `${instrument} note ${note} sounds at ${played.toFixed(2)} Hz, ${off.toFixed(1)} cents off its ${held.toFixed(2)} Hz`);
}

// How strongly a tone of `hz` sounds in `samples` (a Hann-windowed Fourier term).
function toneLevel(samples, rate, hz) {
  let re = 0, im = 0;
  for (let i = 0; i < samples.length; ++i) {
    const phase = (2 * Math.PI * hz * i) / rate;
    const window = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / samples.length);
    re += samples[i] * window * Math.cos(phase);
    im += samples[i] * window * Math.sin(phase);
  }
  return Math.hypot(re, im) / samples.length;
}

describe("keys", () => {
  test("C2, a black key and C5 sound at their pitch, and a two-finger chord sounds both notes", async () => {
    const opened = await soundPage();
    const { page, context } = opened;
    // The first touch (on nothing that plays) starts the sound.
    await page.touchscreen.tap(5, 5);
    await page.waitForFunction(() => Module.audioRunning(), null, { timeout: 5000 });
    for (const note of [36, 49, 72]) {
      await assertPitch(page, "Piano1", note, await hold(opened, [note]));
      await page.waitForTimeout(400);
    }
    // C4 and G4 together: both fundamentals (where the instrument tunes them, up to
    // 40 cents sharp) stand well above what lies between them.
    const { samples, rate } = await hold(opened, [60, 67]);
    const sound = afterOnset(samples, rate, 0.4);
    const near = (note) => Math.max(...[-10, 0, 10, 20, 30, 40].map((c) => toneLevel(sound, rate, noteHz(note + c / 100))));
    const between = Math.max(toneLevel(sound, rate, noteHz(63.5)), toneLevel(sound, rate, noteHz(64.5)));
    for (const note of [60, 67]) assert.ok(near(note) > 4 * between, `the chord's note ${note} sounds`);
    await context.close();
  });
});

describe("output", () => {
  // Where the browser has no worklets, or the worklet's file cannot be had, the sound
  // goes through a ScriptProcessor instead.
  const cases = [
    { through: "an audio worklet", kind: "worklet" },
    { through: "a ScriptProcessor in a browser without worklets", kind: "script processor",
      initScript: () => { delete window.AudioWorkletNode; } },
    // (Routes do not see a worklet's fetch: the browser answers as for a missing file.)
    { through: "a ScriptProcessor when the worklet's file cannot be loaded", kind: "script processor",
      initScript: () => {
        AudioWorklet.prototype.addModule = () => Promise.reject(new DOMException("Unable to load a worklet's module.", "AbortError"));
      } },
  ];
  for (const { through, kind, initScript } of cases) {
    test(`a key sounds at its pitch through ${through}`, async () => {
      const opened = await soundPage({ initScript });
      const { page, context } = opened;
      await page.touchscreen.tap(5, 5);
      await page.waitForFunction(() => Module.audioRunning() && Module.audioOutput().kind !== "starting", null, { timeout: 5000 });
      assert.equal((await page.evaluate(() => Module.audioOutput())).kind, kind);
      await assertPitch(page, "Piano1", 60, await hold(opened, [60]));
      await context.close();
    });
  }
});

describe("instruments", () => {
  test("only the chosen instrument is fetched; choosing another shows the loading overlay, the next tap plays it, and hiding the page lets go of a held key", async () => {
    // The flute's files come slowly, so that the overlay has time to show.
    const slow = { pattern: "**/packs/Flute2/**", handler: async (route) => {
      await new Promise((r) => setTimeout(r, 400));
      await route.continue();
    } };
    const opened = await soundPage({ route: slow });
    const { page, context, files } = opened;
    // (The loops are no instrument: the scene's first loop may come once the first instrument is in.)
    const first = new Set(files.filter((f) => f.includes("/") && !f.startsWith("Loops/")).map((f) => f.split("/")[0]));
    assert.deepEqual([...first], ["Piano1"], "one instrument's share is loaded before any is chosen");
    assert.ok(files.includes("manifest.json"));

    await page.touchscreen.tap(5, 5);
    let dumped = await dump(page);
    let at = centre(dumped, "/Canvas/TopBar/Tabs/Instruments");
    await page.touchscreen.tap(at.x, at.y);
    const button = "/Canvas/Panels/Instruments/Body/Content/Flutes/Grid/Flute2";
    await waitForScene(page, (d, path) => {
      const o = d.objects.find((x) => x.path === path);
      return o && o.activeInHierarchy;
    }, button);
    await page.waitForTimeout(600);  // the panel has slid in
    dumped = await dump(page);
    at = centre(dumped, button);
    await page.touchscreen.tap(at.x, at.y);
    const loading = (d) => d.objects.some((o) => o.components.InstrumentLoadingScript?.showing);
    await waitForScene(page, loading, null, 5000);
    await waitForScene(page, (d) => !d.objects.some((o) => o.components.InstrumentLoadingScript?.showing), null, 10000);
    assert.ok(files.some((f) => f.startsWith("Flute2/")), "the flute's files were fetched when it was chosen");

    // Close the panel again (its tab), and play.
    dumped = await dump(page);
    at = centre(dumped, "/Canvas/TopBar/Tabs/Instruments");
    await page.touchscreen.tap(at.x, at.y);
    await page.waitForTimeout(600);
    dumped = await dump(page);
    const key = keyFor(dumped, 60);
    assert.equal(clipOf(dumped, key), "Flute2/60");
    const played = await hold(opened, [60], 900);
    await assertPitch(page, "Flute2", 60, played, 0.6);
    // A held flute keeps sounding; the piano's note would have fallen away.
    const sound = afterOnset(played.samples, played.rate, 0.6, 0.15);
    const third = Math.floor(sound.length / 3);
    assert.ok(rms(sound.slice(2 * third)) > 0.4 * rms(sound.slice(0, third)), "the held note is the flute's");

    // A finger stays on a key while the page is hidden (another tab, a locked phone):
    // the note is released and its fade ends, though no finger lifted.
    const at60 = centre(dumped, key);
    const from = await page.evaluate(() => window.clavisCapture.frames);
    await opened.cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: at60.x, y: at60.y, id: 9 }] });
    await page.waitForTimeout(600);
    await page.evaluate(() => {
      Object.defineProperty(document, "hidden", { value: true, configurable: true });
      Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await page.waitForTimeout(3500);  // the longest release fade is under 3 s
    const heard = await page.evaluate((at) => window.clavisCapture.since(at), from);
    const rate = played.rate;
    const held = rms(heard.slice(Math.round(0.3 * rate), Math.round(0.6 * rate)));
    const end = rms(heard.slice(-Math.round(0.3 * rate)));
    assert.ok(held > 1e-3, "the held note sounded");
    assert.ok(end < held / 100, `the hidden page still sounds (${end.toExponential(2)} against ${held.toExponential(2)} held)`);
    await opened.cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await context.close();
  });

  test("a pack file that cannot be had silences its instrument with a notice, and the page plays on", async () => {
    const missing = { pattern: "**/packs/Piano1/48.opus", handler: (route) => route.fulfill({ status: 404, body: "" }) };
    // Its dialogue stays up: nothing answers it.
    const opened = await soundPage({ route: missing, waitLoaded: false, answer: false });
    const { page, context } = opened;
    await page.waitForFunction(() => Module.dump().notices.some((n) => /Piano1 cannot play: its file Piano1\/48\.opus is missing/.test(n)),
                               null, { timeout: 10000 });
    const dumped = await dump(page);
    assert.ok(dumped.objects.some((o) => o.activeInHierarchy && /Dialogue/.test(o.path)), "the notice is shown as a dialogue");
    await context.close();
  });
});

describe("loops", () => {
  test("a loop plays as it was rendered, and the tempo slider changes its speed and not its pitch", async () => {
    const opened = await soundPage();
    const { page, context } = opened;
    await page.touchscreen.tap(5, 5);
    await page.waitForFunction(() => Module.audioRunning(), null, { timeout: 5000 });
    const touch = async (path, across = 0.5) => {
      const [x, y, w, h] = object(await dump(page), path).components.RectTransform.screenRect;
      await page.touchscreen.tap(x + across * w, y + h / 2);
    };
    await touch("/Canvas/TopBar/Tabs/Loops");
    const content = "/Canvas/Panels/Loops/Body/Content";
    await waitForScene(page, (d, path) => d.objects.find((o) => o.path === path)?.activeInHierarchy, `${content}/Chords/Grid/Chord1`);
    await page.waitForTimeout(600);  // the panel has slid in
    // The loop's file as the browser decodes it: what the page plays at 100 BPM, the
    // tempo it was rendered at.
    const rate = await page.evaluate(() => window.clavisCapture.rate);
    const file = await page.evaluate(async (rate) => {
      const body = await (await fetch("packs/Loops/Chord1.opus")).arrayBuffer();
      const decoded = await new OfflineAudioContext(1, 1, rate).decodeAudioData(body);
      const left = decoded.getChannelData(0), right = decoded.getChannelData(decoded.numberOfChannels - 1);
      return Array.from(left, (v, i) => (v + right[i]) / 2);
    }, rate);
    const original = afterOnset(file, rate, 9, 0);
    for (const wanted of [100, 150]) {
      await touch(`${content}/Transport/Tempo/Track`, (wanted - 60) / 120);
      await page.waitForTimeout(200);
      const tempo = object(await dump(page), `${content}/Transport/Tempo`).components.Slider.value;
      assert.ok(Math.abs(tempo - wanted) < 3, `the slider stands at ${tempo} BPM, not ${wanted}`);
      const from = await page.evaluate(() => window.clavisCapture.frames);
      await touch(`${content}/Chords/Grid/Chord1`);  // starts the loop from its start
      await page.waitForTimeout(4800);
      const samples = await page.evaluate((at) => window.clavisCapture.since(at), from);
      await touch(`${content}/Transport/PlayStop/Stop`);
      await page.waitForTimeout(500);
      const played = afterOnset(samples, rate, 4, 0);
      const speed = speedAgainst(played, original, rate);
      assert.ok(Math.abs(speed.factor - tempo / 100) <= 0.03 && speed.score > 0.8,
                `at ${tempo} BPM the loop runs ${speed.factor.toFixed(2)} times as fast as rendered (likeness ${speed.score.toFixed(2)}), not ${(tempo / 100).toFixed(2)}`);
      const shift = pitchShiftCents(played, original.slice(0, Math.round(4 * (tempo / 100) * rate)), rate);
      assert.ok(Math.abs(shift) <= 30, `at ${tempo} BPM the loop sounds ${shift} cents from its pitch`);
    }
    await context.close();
  });
});

describe("touch dynamics", () => {
  // With dynamics from the screen on, a finger's pressure sets how loud its key plays
  // where the screen measures it (a touch point's force), and where on the key it
  // lands otherwise (the back soft, the front loud). Each case holds C4 at a height
  // along the key (0 its back, 1 its front) with a force or none; "soft" and "loud"
  // are the levels of force 0.15 (velocity 36) and 0.95 (velocity 122) on the normal
  // curve, 11 dB apart.
  const cases = [
    { name: "a light press at the key's front plays soft", along: 0.9, force: 0.15, loud: false },
    { name: "a hard press at the key's back plays loud", along: 0.1, force: 0.95, loud: true },
    { name: "a touch without a force at the key's back plays soft", along: 0.1, loud: false },
    { name: "a touch without a force at the key's front plays loud", along: 0.9, loud: true },
  ];
  test("a touch's force, or else its place on the key, sets how loud the key plays", async () => {
    const opened = await soundPage({ initScript: () => localStorage.setItem("clavis-settings", JSON.stringify({ TouchDynamics: 1 })) });
    const { page, cdp, context } = opened;
    await page.touchscreen.tap(5, 5);
    await page.waitForFunction(() => Module.audioRunning(), null, { timeout: 5000 });
    const dumped = await dump(page);
    const [x, y, w, h] = object(dumped, keyFor(dumped, 60)).components.RectTransform.screenRect;
    const levels = [];
    for (const { along, force } of cases) {
      const from = await page.evaluate(() => window.clavisCapture.frames);
      const point = { x: x + w / 2, y: y + h * along, id: 1, ...(force === undefined ? {} : { force }) };
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
      await page.waitForTimeout(500);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      await page.waitForTimeout(700);
      const samples = await page.evaluate((at) => window.clavisCapture.since(at), from);
      const rate = await page.evaluate(() => window.clavisCapture.rate);
      levels.push(rms(afterOnset(samples, rate, 0.25, 0.01)));
    }
    const loudest = Math.max(...levels);
    cases.forEach(({ name, loud }, i) => {
      const dB = 20 * Math.log10(levels[i] / loudest);
      if (loud) assert.ok(dB > -3, `${name}: ${dB.toFixed(1)} dB under the loudest`);
      else assert.ok(dB < -7, `${name}: only ${dB.toFixed(1)} dB under the loudest`);
    });
    await context.close();
  });
});
