// Debian's chromium driven by playwright-core (no browser download): found on PATH,
// or at $CLAVIS_CHROMIUM.
import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { after, before } from "node:test";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { serve } from "./serve.mjs";

export function chromiumPath() {
  if (process.env.CLAVIS_CHROMIUM) return process.env.CLAVIS_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      const found = execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
      if (found && existsSync(found)) return found;
    } catch {}
  }
  return null;
}

export async function launch() {
  const executablePath = chromiumPath();
  if (!executablePath) throw new Error("no chromium found: install Debian's chromium or set CLAVIS_CHROMIUM");
  return chromium.launch({
    executablePath,
    headless: true,
    // Playwright lets pages play without a gesture; phones do not.
    ignoreDefaultArgs: ["--autoplay-policy=no-user-gesture-required"],
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync",
           // As phones do: no sound before a gesture on the page.
           "--autoplay-policy=document-user-activation-required"],
  });
}

// Runs in the page before its scripts: navigator.requestMIDIAccess answers with an
// access whose inputs a test plugs in, pulls out and plays through window.fakeMidi;
// `present` is the [id, name] of each input plugged in from the start.
export function installFakeMidi(present) {
  const inputs = new Map();
  const access = { inputs, outputs: new Map(), sysexEnabled: false, onstatechange: null };
  const change = (port) => access.onstatechange && access.onstatechange({ port });
  window.fakeMidi = {
    plug(id, name) {
      const input = { id, name, manufacturer: "", type: "input", state: "connected", connection: "closed", onmidimessage: null };
      inputs.set(id, input);
      change(input);
    },
    unplug(id) {
      const input = inputs.get(id);
      inputs.delete(id);
      input.state = "disconnected";
      change(input);
    },
    send(id, bytes) {
      const input = inputs.get(id);
      if (input && input.onmidimessage) input.onmidimessage({ data: new Uint8Array(bytes), timeStamp: performance.now() });
    },
    listening: (id) => Boolean(inputs.get(id)?.onmidimessage),
    requests: 0,
  };
  for (const [id, name] of present) window.fakeMidi.plug(id, name);
  navigator.requestMIDIAccess = () => {
    window.fakeMidi.requests++;
    return Promise.resolve(access);
  };
}

// A page at a device's size, loaded and past its first frames.
export async function openPage(browser, url, { width, height, scale = 1, touch = true, answer = true, midi = [] } = {}) {
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor: scale, hasTouch: touch, isMobile: touch,
  });
  // As a browser that lets the page use MIDI devices, with none plugged in (this
  // machine's chromium refuses Web MIDI): no refusal notice.
  if (midi) await context.addInitScript(installFakeMidi, midi);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (message) => { if (message.type() === "error") problems.push(message.text()); });
  await page.goto(url);
  await waitReady(page);
  if (answer) await dismissDialogues(page, touch);
  return { context, page, problems };
}

// The program runs frames only when something happens: ready is its first frames
// drawn and nothing more due.
export async function waitReady(page) {
  await page.waitForFunction(() => window.Module && Module.clavisPage && Module.dump().frame >= 1, null,
                             { timeout: 30000 });
  await page.waitForTimeout(300);
}

// Waits until `predicate(dump, arg)` holds for the program's scene (it runs in the page).
export async function waitForScene(page, predicate, arg, timeout = 5000) {
  await page.waitForFunction(([source, value]) => (0, eval)(source)(Module.dump(), value), [predicate.toString(), arg],
                             { timeout });
}

export const dump = (page) => page.evaluate(() => Module.dump());

export function object(dumped, path) {
  return dumped.objects.find((o) => o.path === path);
}

// The centre of an object's rect, in CSS pixels.
export function centre(dumped, path) {
  const found = object(dumped, path);
  if (!found) throw new Error(`no object ${path}`);
  const [x, y, w, h] = found.components.RectTransform.screenRect;
  return { x: x + w / 2, y: y + h / 2 };
}

// Answers the start-up dialogues (a page without instrument sounds says so) with OK,
// as a player would: once the dialogue has come up and stopped moving.
export async function dismissDialogues(page, touch = true) {
  const okPath = (d) => d.objects.find((o) => o.activeInHierarchy && o.components.Button && /Dialogue/.test(o.path) &&
                                              /\/(OK|Ok)$/.test(o.path))?.path;
  const deadline = Date.now() + 8000;
  let last = null;
  while (Date.now() < deadline) {
    const dumped = await dump(page);
    const ok = okPath(dumped);
    if (!ok) {
      if (last !== null) return;  // answered
      await page.waitForTimeout(200);
      if (Date.now() > deadline - 6000) return;  // none came up
      continue;
    }
    const at = centre(dumped, ok);
    if (last && last.x === at.x && last.y === at.y) {
      if (touch) await page.touchscreen.tap(at.x, at.y);
      else await page.mouse.click(at.x, at.y);
    }
    last = at;
    await page.waitForTimeout(300);
  }
  throw new Error("the start-up dialogue did not close");
}

// The built page served from build/web (or CLAVIS_WEB_DIR) and one browser, for the
// tests of one file: started before them and closed after them. The returned object's
// `server` and `browser` are set once the tests run.
export function servedPage() {
  const served = { server: null, browser: null };
  before(async () => {
    const here = dirname(fileURLToPath(import.meta.url));
    served.server = await serve(resolve(process.env.CLAVIS_WEB_DIR || join(here, "../../build/web")));
    served.browser = await launch();
  });
  after(async () => {
    await served.browser?.close();
    await served.server?.close();
  });
  return served;
}
