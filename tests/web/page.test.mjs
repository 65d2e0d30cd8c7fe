// The page in a real headless browser, with touch: it lays out at phone and tablet
// sizes, plays keys from touches, releases them when hidden, starts its sound at the
// first touch and keeps its settings in the browser's storage.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { centre, dismissDialogues, dump, object, openPage, servedPage, waitForScene, waitReady } from "./browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const shots = resolve(process.env.CLAVIS_WEB_SHOTS || join(here, "../../build/web-test-output"));
mkdirSync(shots, { recursive: true });

const served = servedPage();

// A key wholly on the screen (a phone shows part of the keyboard, which pans).
const visibleKey = (dumped, width) => dumped.objects.find((o) => {
  if (!o.components.KeyScript || !o.activeInHierarchy) return false;
  const [x, , w] = o.components.RectTransform.screenRect;
  return x >= 0 && x + w <= width;
})?.path;
const colourOf = (dumped, path) => JSON.stringify(object(dumped, path).components.Image?.color);

describe("layout", () => {
  const shapes = [
    { name: "phone-portrait", width: 360, height: 800, scale: 3 },
    { name: "phone-landscape", width: 800, height: 360, scale: 3 },
    { name: "tablet", width: 768, height: 1024, scale: 2 },
  ];
  for (const shape of shapes) {
    test(`every control lies on the screen at ${shape.width}x${shape.height}`, async () => {
      const { context, page, problems } = await openPage(served.browser, served.server.url, shape);
      await page.screenshot({ path: join(shots, `${shape.name}.png`) });
      const dumped = await dump(page);
      // What a panel holds scrolls inside it, and a widened keyboard pans: the rest
      // (the top bar, the menu, the fallboard, the dialogues) must be on the screen.
      const controls = dumped.objects.filter((o) => o.activeInHierarchy && o.components.RectTransform &&
        (o.components.Button || o.components.Toggle || o.components.Slider || o.components.Dropdown) &&
        !o.path.includes("/Body/Content/") && !o.components.KeyScript);
      assert.ok(controls.length > 5, "the screen shows its controls");
      for (const control of controls) {
        const [x, y, w, h] = control.components.RectTransform.screenRect;
        // A closed panel waits off the screen, wholly.
        if (x + w <= 0 || y + h <= 0 || x >= shape.width || y >= shape.height) continue;
        assert.ok(x >= -1 && y >= -1 && x + w <= shape.width + 1 && y + h <= shape.height + 1,
                  `${control.path} at ${[x, y, w, h]} lies outside ${shape.width}x${shape.height}`);
      }
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});

describe("touch", () => {
  test("a held finger presses its key, lifting it releases it, and a hidden page releases every key", async () => {
    const { context, page } = await openPage(served.browser, served.server.url, { width: 800, height: 360, scale: 2 });
    const before = await dump(page);
    const c2 = visibleKey(before, 800);
    assert.ok(c2, "a key is on the screen");
    const rest = colourOf(before, c2);
    const cdp = await context.newCDPSession(page);
    const at = centre(before, c2);
    const finger = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
    // Run inside the page: each predicate stands alone.
    const pressed = (d, [path, rest]) => JSON.stringify(d.objects.find((o) => o.path === path).components.Image?.color) !== rest;
    const resting = (d, [path, rest]) => JSON.stringify(d.objects.find((o) => o.path === path).components.Image?.color) === rest;
    await finger("touchStart", [{ x: at.x, y: at.y, id: 1 }]);
    await waitForScene(page, pressed, [c2, rest]);
    await finger("touchEnd", []);
    await waitForScene(page, resting, [c2, rest]);

    // Held while the page goes away (another tab, a locked phone).
    await finger("touchStart", [{ x: at.x, y: at.y, id: 2 }]);
    await waitForScene(page, pressed, [c2, rest]);
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    await waitForScene(page, resting, [c2, rest]);
    await context.close();
  });

  test("the sound starts at the first touch, with a hint until then", async () => {
    // No script may run in the page before the touch: the browser counts that as a gesture.
    const context = await served.browser.newContext({ viewport: { width: 800, height: 360 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    const ready = page.waitForEvent("console", { predicate: (m) => m.text() === "clavis: ready", timeout: 30000 });
    await page.goto(served.server.url);
    await ready;
    await page.waitForTimeout(1500);
    await page.screenshot({ path: join(shots, "before-first-touch.png") });
    await page.touchscreen.tap(400, 300);  // a real gesture on the keys
    await page.waitForFunction(() => Module.audioRunning(), null, { timeout: 5000 });
    const states = await page.evaluate(() => Module.audioStates);
    assert.equal(states[0], "suspended", "no sound before the first touch");
    assert.equal(states.at(-1), "running");
    await page.waitForSelector("#hint", { state: "hidden", timeout: 5000 });
    await context.close();
  });
});

describe("settings", () => {
  test("a stored choice survives a reload and a change made on the page reaches the browser's storage", async () => {
    const { context, page } = await openPage(served.browser, served.server.url, { width: 1280, height: 720, scale: 1, touch: false });
    await page.evaluate(() => localStorage.setItem("clavis-settings", JSON.stringify({ KeyColor: 3, SustainMode: 2 })));
    await page.reload();
    await waitReady(page);
    await dismissDialogues(page, false);
    const dumped = await dump(page);
    assert.equal(dumped.settings.KeyColor, 3);
    assert.equal(dumped.settings.SustainMode, 2);

    // The MIDI switch stores its state when pressed.
    const midi = dumped.objects.find((o) => o.activeInHierarchy && o.components.Toggle && /midi/i.test(o.path));
    assert.ok(midi, "the MIDI switch is on the screen");
    const at = centre(dumped, midi.path);
    await page.mouse.click(at.x, at.y);
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("clavis-settings") || "{}").MIDI === 1, null,
                               { timeout: 5000 });
    await context.close();
  });

  // Both ways a browser refuses: a full quota throws on writing; some private modes
  // throw on reading window.localStorage at all, which the page knows at once.
  const refused = () => Module.dump().notices.some((n) => /does not let Clavis keep its settings/.test(n));
  const refusals = [
    { name: "throws on writing (a full quota)", atOnce: false, refuse: () => {
      Storage.prototype.setItem = function () { throw new DOMException("full", "QuotaExceededError"); };
    } },
    { name: "throws on window.localStorage itself (a private mode)", atOnce: true, refuse: () => {
      Object.defineProperty(window, "localStorage", { configurable: true, get() { throw new DOMException("denied", "SecurityError"); } });
    } },
  ];
  for (const { name, atOnce, refuse } of refusals) {
    test(`a browser whose storage ${name} gives a notice, and the page keeps its settings in memory`, async () => {
      const context = await served.browser.newContext({ viewport: { width: 1280, height: 720 } });
      await context.addInitScript(refuse);
      const page = await context.newPage();
      const problems = [];
      page.on("pageerror", (error) => problems.push(String(error)));
      await page.goto(served.server.url);
      await waitReady(page);
      await dismissDialogues(page, false);
      assert.equal(await page.evaluate(refused), atOnce, "the notice before any change");
      const dumped = await dump(page);
      const midi = dumped.objects.find((o) => o.activeInHierarchy && o.components.Toggle && /midi/i.test(o.path));
      const at = centre(dumped, midi.path);
      await page.mouse.click(at.x, at.y);
      await page.waitForFunction(refused, null, { timeout: 5000 });
      assert.equal((await dump(page)).settings.MIDI, 1, "the value is kept in memory");
      // ...and changes again, with the notice given once.
      await page.mouse.click(at.x, at.y);
      await waitForScene(page, (d) => d.settings.MIDI === 0);
      const notices = (await dump(page)).notices.filter((n) => /does not let Clavis keep its settings/.test(n));
      assert.equal(notices.length, 1, `one notice: ${notices}`);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});
