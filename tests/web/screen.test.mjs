// The page's picture on phones, tablets and desktops: drawn at the screen's device
// pixels, and every control reachable on the screen.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { dump, openPage, servedPage } from "./browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const shots = resolve(process.env.CLAVIS_WEB_SHOTS || join(here, "../../build/web-test-output"));
mkdirSync(shots, { recursive: true });

const served = servedPage();

// The canvas's backing store and a few of its pixels (as the page shows them).
const canvasPixels = (page, points) => page.evaluate((points) => {
  const canvas = document.getElementById("canvas");
  const context = canvas.getContext("2d");
  return { width: canvas.width, height: canvas.height, css: canvas.getBoundingClientRect().width,
           pixels: points.map(([x, y]) => Array.from(context.getImageData(Math.round(x * canvas.width), Math.round(y * canvas.height), 1, 1).data)) };
}, points);

describe("high-DPI screens", () => {
  for (const scale of [1, 2, 3]) {
    test(`at a pixel ratio of ${scale} the canvas has a pixel for each device pixel, drawn to its corners`, async () => {
      const { context, page, problems } = await openPage(served.browser, served.server.url, { width: 360, height: 800, scale });
      // The top bar's dark at the top left, a white key's near-white at the bottom right
      // (a picture drawn at CSS pixels covers only the top-left part of the canvas).
      const shown = await canvasPixels(page, [[0.01, 0.01], [0.97, 0.9], [0.45, 0.97]]);
      assert.equal(shown.width, 360 * scale);
      assert.equal(shown.height, 800 * scale);
      assert.equal(shown.css, 360);
      const [corner, keys, bottom] = shown.pixels;
      assert.ok(corner[0] < 80 && corner[3] === 255, `the bar at the top left: ${corner}`);
      assert.ok(keys[0] > 180 && keys[1] > 180 && keys[2] > 180, `a white key at the bottom right: ${keys}`);
      assert.ok(bottom[0] > 150, `the keys reach the bottom: ${bottom}`);
      await page.screenshot({ path: join(shots, `pixel-ratio-${scale}.png`) });
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("a change of the window's size or pixel ratio draws the picture again at its new size", async () => {
    const { context, page } = await openPage(served.browser, served.server.url, { width: 800, height: 360, scale: 2 });
    await page.setViewportSize({ width: 360, height: 800 });  // the phone turned
    await page.waitForFunction(() => document.getElementById("canvas").width === 720, null, { timeout: 5000 });
    await page.waitForTimeout(300);
    const shown = await canvasPixels(page, [[0.97, 0.9]]);
    assert.equal(shown.height, 1600);
    assert.ok(shown.pixels[0][0] > 180, `a white key at the bottom right: ${shown.pixels[0]}`);
    const screen = (await dump(page)).objects.find((o) => o.path === "/Canvas/TopBar").components.RectTransform.screenRect;
    assert.equal(screen[2], 360, "the layout follows the window in CSS pixels");
    await context.close();
  });
});
