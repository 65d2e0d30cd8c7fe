// "Follow my chords" in the page: the browser's build plays loops rendered ahead of
// time and cannot render them over other chords, so the switch cannot be turned on
// and the panel's line says why.
import { describe, test } from "node:test";
import assert from "node:assert/strict";

import { dump, object, openPage, servedPage } from "./browser.mjs";

const served = servedPage();
const follow = "/Canvas/Panels/Loops/Body/Content/Follow";

describe("follow my chords", () => {
  test("is shown as unavailable, with the reason, and stays off", async () => {
    const { context, page, problems } = await openPage(served.browser, served.server.url, { width: 1280, height: 800, touch: false });
    try {
      const dumped = await dump(page);
      assert.match(object(dumped, follow + "/Hint").components.Text.text, /^Not in this version: it cannot render the loops/);
      const toggle = object(dumped, follow + "/FollowSwitch/Switch").components.Toggle;
      assert.equal(toggle.isOn, false);
      assert.equal(toggle.interactable, false);
      assert.notEqual(dumped.settings.FollowChords, 1);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
