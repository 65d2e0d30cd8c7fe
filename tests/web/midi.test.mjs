// MIDI keyboards through Web MIDI: a fake MIDI access, installed before the page's
// scripts run, plays the page through the same parser and bridge as a desktop
// device; a browser that refuses access or has no Web MIDI gets a notice.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";

import { centre, dismissDialogues, dump, installFakeMidi, object, servedPage, waitForScene, waitReady } from "./browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));

const served = servedPage();

// A page at a tablet's size with MIDI notes switched on.
async function openMidiPage(setup) {
  const context = await served.browser.newContext({ viewport: { width: 1280, height: 720 } });
  await context.addInitScript(() => localStorage.setItem("clavis-settings", JSON.stringify({ MIDI: 1 })));
  await setup(context);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.goto(served.server.url);
  await waitReady(page);
  await dismissDialogues(page, false);
  return { context, page, problems };
}

const key = (name) => `/Canvas/Keyboard/Viewport/keysPanel/${name}`;
const devices = (dumped) => object(dumped, "/Canvas/TopBar/Midi/Devices").components.Text.text;
const pitch = (dumped) => dumped.mixers.InstrumentMixer.PitchShifter;

// Each runs inside the page, standing alone: whether the named keys are drawn pressed.
const keysDrawn = (d, [paths, rest, pressed]) =>
  paths.every((path, i) => (JSON.stringify(d.objects.find((o) => o.path === path).components.Image.color) !== rest[i]) === pressed[i]);

async function restingColours(page, names) {
  const dumped = await dump(page);
  return names.map((name) => JSON.stringify(object(dumped, key(name)).components.Image.color));
}

describe("Web MIDI", () => {
  test("a keyboard's notes, running status and pitch wheel play the keys", async () => {
    const { context, page, problems } = await openMidiPage((c) => c.addInitScript(installFakeMidi, [["k1", "Stage Keys"]]));
    await waitForScene(page, (d) => d.objects.find((o) => o.path === "/Canvas/TopBar/Midi/Devices").components.Text.text ===
                                     "MIDI in: Stage Keys");
    assert.equal(await page.evaluate(() => fakeMidi.requests), 1, "access is asked for once");
    assert.ok(await page.evaluate(() => fakeMidi.listening("k1")));

    const names = ["C4", "D4", "E4"];
    const rest = await restingColours(page, names);
    const send = (bytes) => page.evaluate((b) => fakeMidi.send("k1", b), bytes);
    const expect = (pressed) => waitForScene(page, keysDrawn, [names.map(key), rest, pressed]);
    const cases = [
      // [what, bytes, C4 D4 E4 drawn pressed]
      ["note-on", [0x90, 60, 100], [true, false, false]],
      ["note-on with velocity 0 is a release", [0x90, 60, 0], [false, false, false]],
      ["two note-ons, the second in running status", [0x90, 62, 90, 64, 80], [false, true, true]],
      ["running status releases, one message split over two deliveries", [62, 0, 64], [false, false, true]],
      ["the split message's last byte", [0], [false, false, false]],
      ["note-off on another channel", [0x91, 60, 70, 0x81, 60, 0], [false, false, false]],
    ];
    for (const [what, bytes, pressed] of cases) {
      await send(bytes);
      await expect(pressed).catch(() => assert.fail(`${what}: expected C4 D4 E4 pressed ${pressed}`));
    }

    const centre = pitch(await dump(page));
    await send([0xe0, 0x7f, 0x7f]);  // the wheel pushed all the way up
    await waitForScene(page, (d, c) => d.mixers.InstrumentMixer.PitchShifter > c, centre);
    await send([0xe0, 0x00, 0x00]);  // and down
    await waitForScene(page, (d, c) => d.mixers.InstrumentMixer.PitchShifter < c, centre);
    await send([0xe0, 0x00, 0x40]);  // back to the centre
    await waitForScene(page, (d, c) => Math.abs(d.mixers.InstrumentMixer.PitchShifter - c) < 1e-3, centre);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("a keyboard plugged in later plays, and pulling it out mid-note releases its keys", async () => {
    const { context, page, problems } = await openMidiPage((c) => c.addInitScript(installFakeMidi, [["k1", "Stage Keys"]]));
    const label = (text) => waitForScene(page, (d, t) =>
      d.objects.find((o) => o.path === "/Canvas/TopBar/Midi/Devices").components.Text.text === t, text);
    await label("MIDI in: Stage Keys");
    const names = ["C3", "G3"];
    const rest = await restingColours(page, names);
    const expect = (pressed) => waitForScene(page, keysDrawn, [names.map(key), rest, pressed]);

    // A second keyboard of the same name is told apart.
    await page.evaluate(() => fakeMidi.plug("k2", "Stage Keys"));
    await label("MIDI in: Stage Keys, Stage Keys 2");
    await page.evaluate(() => fakeMidi.send("k2", [0x90, 48, 100]));
    await page.evaluate(() => fakeMidi.send("k1", [0x90, 55, 100]));
    await expect([true, true]);

    // Pulled out while C3 is held: its key lets go, the other keyboard's stays down.
    await page.evaluate(() => fakeMidi.unplug("k2"));
    await label("MIDI in: Stage Keys");
    await expect([false, true]);
    // Plugged in again it plays again, from a clean start (no running status kept).
    await page.evaluate(() => fakeMidi.plug("k2", "Stage Keys"));
    await label("MIDI in: Stage Keys, Stage Keys 2");
    await page.evaluate(() => fakeMidi.send("k2", [48, 100]));  // data bytes alone: no status to run on
    await page.evaluate(() => fakeMidi.send("k2", [0x90, 48, 100]));
    await expect([true, true]);
    await page.evaluate(() => { fakeMidi.send("k1", [0x80, 55, 0]); fakeMidi.send("k2", [0x80, 48, 0]); });
    await expect([false, false]);
    assert.deepEqual(problems, []);
    await context.close();
  });

  const refusals = [
    { name: "refuses access", setup: () => { navigator.requestMIDIAccess = () => Promise.reject(new DOMException("no", "SecurityError")); },
      says: /MIDI keyboards cannot play here \(Web MIDI: the browser was not allowed to use MIDI devices\)/ },
    { name: "has no Web MIDI", setup: () => { delete Navigator.prototype.requestMIDIAccess; delete navigator.requestMIDIAccess; },
      says: /MIDI keyboards cannot play here \(Web MIDI: this browser has no Web MIDI\)/ },
  ];
  for (const refusal of refusals) {
    test(`a browser that ${refusal.name} says so, and the keys on the screen still play`, async () => {
      const { context, page, problems } = await openMidiPage((c) => c.addInitScript(refusal.setup));
      await waitForScene(page, (d, source) => d.notices.some((n) => new RegExp(source).test(n)), refusal.says.source);
      // The answer comes outside a frame: the notice's card is still laid out, on the screen.
      await page.waitForTimeout(300);
      for (const part of ["Card", "Card/Message", "Card/Dismiss"]) {
        const [x, y, w, h] = object(await dump(page), `/Canvas/Notices/${part}`).components.RectTransform.screenRect;
        assert.ok(x >= 0 && y >= 0 && w > 20 && h > 10 && x + w <= 1280 && y + h <= 720, `${part} at ${[x, y, w, h]}`);
      }
      const rest = await restingColours(page, ["C4"]);
      const at = centre(await dump(page), key("C4"));
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await waitForScene(page, keysDrawn, [[key("C4")], rest, [true]]);
      await page.mouse.up();
      await waitForScene(page, keysDrawn, [[key("C4")], rest, [false]]);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});
