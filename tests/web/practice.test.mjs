// The Practice panel in the browser: "Open a MIDI file" shows the browser's file
// picker, and the file picked opens as the piece (or, if it is no piece, is named in a
// notice and opens nothing).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { centre, dump, object, openPage, servedPage, waitForScene } from "./browser.mjs";

const served = servedPage();
const here = dirname(fileURLToPath(import.meta.url));
const practice = "/Canvas/Panels/Practice/Body/Content";

// Clicks an object once it has stopped moving (a panel slides in when opened).
async function click(page, path) {
  let last = null;
  for (let tries = 0; tries < 50; ++tries) {
    const at = centre(await dump(page), path);
    if (last && last.x === at.x && last.y === at.y) {
      await page.mouse.click(at.x, at.y);
      return;
    }
    last = at;
    await page.waitForTimeout(100);
  }
  throw new Error(`${path} did not stop moving`);
}

describe("practice", () => {
  test("a MIDI file picked in the browser's file picker opens as the piece, and a bad one is named", async () => {
    const folder = await mkdtemp(join(tmpdir(), "clavis-pick-"));
    try {
      const piece = join(folder, "My tune.mid");
      await writeFile(piece, await readFile(resolve(here, "../../assets/pieces/Ode to Joy.mid")));
      const bad = join(folder, "shopping list.mid");
      await writeFile(bad, "eggs, milk\n");
      const { context, page, problems } = await openPage(served.browser, served.server.url, { width: 1280, height: 720, touch: false });
      await click(page, "/Canvas/TopBar/Tabs/Practice");
      const open = `${practice}/Pieces/Grid/Open`;
      await waitForScene(page, (d, path) => d.objects.some((o) => o.path === path && o.activeInHierarchy), open);

      // The file that is no piece first: it leaves the panel as it was.
      for (const [file, check] of [
        [bad, (d) => d.notices.some((n) => /shopping list\.mid/.test(n) && /not a MIDI file/.test(n))],
        [piece, (d) => d.objects.some((o) => o.path.endsWith("/Content/Piece") && /^My tune/.test(o.components.Text.text))],
      ]) {
        const chooser = page.waitForEvent("filechooser");
        await click(page, open);
        await (await chooser).setFiles(file);
        await waitForScene(page, check);
      }
      // The piece is open and listed with the takes.
      const dumped = await dump(page);
      assert.match(object(dumped, `${practice}/Piece`).components.Text.text, /^My tune/);
      assert.ok(object(dumped, "/Practice").components.PracticeScript.takes.some((t) => /^My tune\.mid/.test(t)));
      assert.deepEqual(problems, []);
      await context.close();
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  });
});
