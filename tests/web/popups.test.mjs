// The pop-up toolkit and About in the browser, played by touch: the dialogue and
// the calendar answer taps, and About's web links open in a new tab.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";

import { centre, dump, object, openPage, servedPage, waitForScene } from "./browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));

const served = servedPage();

// Taps the object once it is shown and has stopped moving (pop-ups slide in).
async function tap(page, path) {
  let last = null;
  for (const deadline = Date.now() + 8000; Date.now() < deadline; await page.waitForTimeout(150)) {
    const found = object(await dump(page), path);
    if (!found || !found.activeInHierarchy) continue;
    const rect = JSON.stringify(found.components.RectTransform.screenRect);
    if (rect === last) {
      const at = centre(await dump(page), path);
      await page.touchscreen.tap(at.x, at.y);
      return;
    }
    last = rect;
  }
  throw new Error(`${path} did not come to rest on the screen`);
}

const textOf = (dumped, path) => object(dumped, path).components.Text.text;
const shown = (d, path) => d.objects.some((o) => o.path === path && o.activeInHierarchy);

// A tablet held upright, or a phone: the tabs are behind the menu.
async function openTab(name, shape = { width: 768, height: 1024, scale: 2 }) {
  const opened = await openPage(served.browser, served.server.url, shape);
  await tap(opened.page, "/Canvas/TopBar/Menu");
  await tap(opened.page, `/Canvas/TopBar/Tabs/${name}`);
  return opened;
}

const content = "/Canvas/Panels/PopUps/Body/Content";
const dialogue = "/Canvas/UniversalDialogueInputPopUp/Display/Card";

describe("pop-ups by touch", () => {
  test("the dialogue's buttons answer taps, each with its own answer", async () => {
    const { context, page, problems } = await openTab("PopUps");
    for (const [button, answer] of [["Cancel", "Pressed: Cancel"], ["Ok", "Pressed: Ok"]]) {
      await tap(page, `${content}/DialogueButtons/OkCancel`);
      await tap(page, `${dialogue}/${button}`);
      await waitForScene(page, (d, [path, text]) => d.objects.find((o) => o.path === path).components.Text.text === text,
                         [`${content}/DialogueButtons/Pressed`, answer]);
      await waitForScene(page, (d, path) => !d.objects.some((o) => o.path === path && o.activeInHierarchy), `${dialogue}/Ok`);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the calendar turns its months and takes the day tapped", async () => {
    const { context, page, problems } = await openTab("PopUps");
    const calendar = "/Canvas/UniversalCalendarPopUp/Display/Calendar";
    await tap(page, `${content}/Dates/Calendar`);
    await waitForScene(page, shown, `${calendar}/Caption`);
    const month = textOf(await dump(page), `${calendar}/Caption`);
    await tap(page, `${calendar}/Next`);
    await waitForScene(page, (d, [path, was]) => d.objects.find((o) => o.path === path).components.Text.text !== was,
                       [`${calendar}/Caption`, month]);
    const next = textOf(await dump(page), `${calendar}/Caption`);  // "Feb 2027"
    // The 15th: in the middle rows whatever weekday the month starts on.
    const grid = await dump(page);
    const fifteenth = Array.from({ length: 21 }, (_, i) => `${calendar}/Days/Day${i + 7}`)
      .find((path) => textOf(grid, `${path}/Label`) === "15");
    assert.ok(fifteenth, "the 15th is in the grid");
    await tap(page, fifteenth);
    const [name, year] = next.split(" ");
    await waitForScene(page, (d, [path, text]) => d.objects.find((o) => o.path === path).components.Text.text === text,
                       [`${content}/Dates/Selected`, `Selected Date: ${name} 15 ${year}`]);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe("About", () => {
  test("a web link opens in a new tab through window.open; the page's own links stay on the page", async () => {
    // A phone, on which About is longer than the screen.
    const { context: opened, page, problems } = await openTab("About", { width: 360, height: 800, scale: 3 });
    await page.evaluate(() => {
      window.opened = [];
      const open = window.open;
      window.open = function (...args) { window.opened.push(args); return open.apply(this, args); };
    });
    const intro = "/Canvas/Panels/About/Body/Content/Intro";
    await waitForScene(page, shown, intro);
    const links = object(await dump(page), intro).components.RichText.links;
    const web = links.find((l) => l.id.startsWith("https://"));
    const local = links.find((l) => !/^https?:/.test(l.id));
    assert.ok(web && local, "About has a web link and a link within the page");
    // Once the link stands still (the panel slides in): a tap on a moving link may miss it.
    const tapLink = async (link) => {
      const rectOf = async () => object(await dump(page), intro).components.RichText.links.find((l) => l.id === link.id).rects[0];
      let rect = await rectOf(), last = null;
      for (const deadline = Date.now() + 8000; JSON.stringify(rect) !== JSON.stringify(last) && Date.now() < deadline; ) {
        last = rect;
        await page.waitForTimeout(150);
        rect = await rectOf();
      }
      const [x, y, w, h] = rect;
      await page.touchscreen.tap(x + w / 2, y + h / 2);
    };
    // This machine has no internet: the link's site answers from here.
    await opened.route(web.id + "**", (route) => route.fulfill({ contentType: "text/html", body: "<title>site</title>" }));
    const tab = opened.waitForEvent("page", { timeout: 5000 });
    await tapLink(web);
    const newTab = await tab;
    await newTab.waitForLoadState();
    assert.equal(newTab.url(), web.id);
    const calls = await page.evaluate(() => window.opened);
    assert.equal(calls.length, 1);
    assert.equal(calls[0][0], web.id);
    assert.equal(calls[0][1], "_blank");
    assert.match(calls[0][2], /noopener/);
    await newTab.close();

    // The licences link scrolls the panel instead.
    const before = object(await dump(page), intro).components.RectTransform.screenRect[1];
    await tapLink(local);
    await waitForScene(page, (d, [path, y]) => d.objects.find((o) => o.path === path).components.RectTransform.screenRect[1] < y - 50,
                       [intro, before]);
    assert.equal((await page.evaluate(() => window.opened)).length, 1, "no tab for a link within the page");
    assert.deepEqual(problems, []);
    await opened.close();
  });
});
