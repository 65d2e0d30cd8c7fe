// A recording in the browser: its WAV and MIDI files are offered as downloads when
// it stops, and the page keeps no copy of them.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";

import { centre, dump, openPage, servedPage, waitForScene } from "./browser.mjs";

const served = servedPage();

describe("recording", () => {
  test("stopping a take offers its WAV and MIDI files as downloads", async () => {
    const { context, page, problems } = await openPage(served.browser, served.server.url, { width: 1280, height: 720, touch: false });
    const record = "/Canvas/TopBar/Record/Switch";
    let at = centre(await dump(page), record);
    await page.mouse.click(at.x, at.y);
    await waitForScene(page, (d) => d.notices.some((n) => /^Recording to /.test(n)));
    const folder = (await dump(page)).notices.find((n) => /^Recording to /.test(n)).match(/^Recording to (.*)\/[^/]*\.wav and /)[1];

    const key = centre(await dump(page), "/Canvas/Keyboard/Viewport/keysPanel/C4");
    for (let i = 0; i < 2; ++i) {
      await page.mouse.move(key.x, key.y);
      await page.mouse.down();
      await page.waitForTimeout(150);
      await page.mouse.up();
    }
    const downloads = [];
    page.on("download", (download) => downloads.push(download));
    at = centre(await dump(page), record);
    await page.mouse.click(at.x, at.y);
    await waitForScene(page, (d) => d.notices.some((n) => /^Saved: /.test(n)));
    for (let tries = 0; downloads.length < 2 && tries < 50; ++tries) await page.waitForTimeout(100);

    const names = downloads.map((d) => d.suggestedFilename()).sort();
    assert.equal(names.length, 2, `two downloads: ${names}`);
    assert.match(names[0], /^Clavis \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.mid$/);
    assert.match(names[1], /^Clavis \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.wav$/);
    const bytes = Object.fromEntries(await Promise.all(downloads.map(async (d) =>
      [d.suggestedFilename().split(".").pop(), await readFile(await d.path())])));
    assert.equal(bytes.wav.subarray(0, 4).toString(), "RIFF");
    assert.equal(bytes.wav.subarray(8, 12).toString(), "WAVE");
    assert.equal(bytes.mid.subarray(0, 4).toString(), "MThd");
    // C4 pressed (a note-on of note 60, running status or not).
    assert.ok([...bytes.mid].some((b, i, all) => b === 0x90 && all[i + 1] === 60), "the take holds the notes played");
    // Nothing of the take stays in the page's memory.
    const left = await page.evaluate((folder) => Module.FS.readdir(folder).filter((n) => n !== "." && n !== ".."), folder);
    assert.deepEqual(left, []);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
