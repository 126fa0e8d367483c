// The panel editor in headless Chromium: a gauge dragged by its middle and
// resized by its corner on /edit, the panel saved, and the saved panel.cfg
// drawn by `glidepanel render --panel` to the same pixels as the server's
// /api/panel.png, its comments still in it.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { cp, mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, it } from "node:test";
import { chromium } from "playwright-core";

import { chromiumArgs, chromiumPath, glidepanel, startServer, waitFor } from "./harness.mjs";

const shipped = new URL("../../panels/glider", import.meta.url).pathname;
let server, browser, folder;

before(async () => {
  folder = await mkdtemp(join(tmpdir(), "glidepanel-edit-"));
  await cp(shipped, join(folder, "glider"), { recursive: true });
  server = await startServer(["--panel", join(folder, "glider", "panel.cfg")]);
  browser = await chromium.launch({ executablePath: chromiumPath, args: ["--headless", ...chromiumArgs] });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await server?.cleanUp();
  await rm(folder, { recursive: true, force: true });
});

// The RGBA pixels of PNG bytes, decoded by the browser.
async function pixels(page, bytes) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = "data:image/png;base64," + base64;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    return { width: image.width, height: image.height,
             data: Array.from(context.getImageData(0, 0, image.width, image.height).data) };
  }, Buffer.from(bytes).toString("base64"));
}

it("drags, resizes and saves a panel that renders as the editor showed it", async () => {
  // The flight stops where it is, so both pictures show the same values.
  assert.equal((await server.api("source", { source: "hand" })).status, 200);
  const page = await browser.newPage({ viewport: { width: 1600, height: 900 } });
  await page.goto(server.url + "/edit");
  await page.waitForSelector("body[data-ready='1'] .gauge");

  const variometer = page.locator(".gauge", { hasText: "Orkelo!" });
  const status = page.locator("#status");
  let box = await waitFor("the variometer's outline", () => variometer.boundingBox());
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 40, box.y + box.height / 2 + 27, { steps: 5 });
  await page.mouse.up();
  await waitFor("the move applied", async () => (await status.textContent()) === "applied");
  await page.evaluate(() => { document.getElementById("status").textContent = ""; });
  // The outlines are drawn again after each change: wait for the new one.
  box = await waitFor("the variometer's outline", () => variometer.boundingBox());
  await page.mouse.move(box.x + box.width - 2, box.y + box.height - 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width + 30, box.y + box.height + 30, { steps: 5 });
  await page.mouse.up();
  await waitFor("the resize applied", async () => (await status.textContent()) === "applied");

  const layout = await (await server.api("panel")).json();
  const moved = layout.windows[0].gauges.find((g) => g.module === "Orkelo");
  assert.notEqual(moved.x, 410);
  assert.ok(moved.width > 280, `resized: ${moved.width}`);

  await page.click("#save");
  await waitFor("saved", async () => (await status.textContent()).startsWith("saved"));
  const saved = await readFile(join(folder, "glider", "panel.cfg"), "utf8");
  const original = await readFile(join(shipped, "panel.cfg"), "utf8");
  const changed = saved.split("\n").filter((line, i) => line !== original.split("\n")[i]);
  assert.deepEqual(changed, [`gauge02=Orkelo!Variometer Halvard, ${moved.x}, ${moved.y}, ${moved.width}`]);

  // Needles settle; then the server's picture and a render of the saved file.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const live = Buffer.from(await (await server.api("panel.png")).arrayBuffer());
  const out = join(folder, "rendered.png");
  const state = await server.state();
  const settings = Object.entries(state.variables).flatMap(([id, value]) => ["--set", `${id}=${value}`]);
  await promisify(execFile)(glidepanel, ["render", "--panel", join(folder, "glider", "panel.cfg"), "--seconds", "3",
                                         ...settings, "-o", out]);
  const a = await pixels(page, live), b = await pixels(page, await readFile(out));
  assert.deepEqual([b.width, b.height], [a.width, a.height]);
  // The yaw string flutters with the time it has flown, which a render of a
  // few seconds does not repeat: its strip above its box is left out.
  const yaw = layout.windows[0].gauges.find((g) => g.module === "Dravik");
  const fluttering = (x, y) => x >= yaw.x && x < yaw.x + yaw.width && y < yaw.y + yaw.height;
  let differ = 0;
  const where = { x0: Infinity, y0: Infinity, x1: -1, y1: -1 };
  for (let i = 0; i < a.data.length; i += 4)
    if (!fluttering((i / 4) % a.width, Math.floor(i / 4 / a.width)) && (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2])) {
      differ += 1;
      const x = (i / 4) % a.width, y = Math.floor(i / 4 / a.width);
      Object.assign(where, { x0: Math.min(where.x0, x), y0: Math.min(where.y0, y), x1: Math.max(where.x1, x), y1: Math.max(where.y1, y) });
    }
  assert.equal(differ, 0, `${differ} pixels differ, within ${JSON.stringify(where)}`);
});

it("a cockpit watching lays itself out afresh in place when the panel is edited to another size", async () => {
  const page = await browser.newPage();
  try {
    await page.goto(server.url + "/cockpit");
    await waitFor("the cockpit's first tile drawn", () => page.evaluate(() => document.querySelector("canvas")?.width > 0));
    await page.evaluate(() => { window.beforeEdit = true; });
    const pick = (o, keys) => Object.fromEntries(keys.map((k) => [k, o[k]]));
    const got = await (await fetch(server.url + "/api/panel")).json();
    const layout = { windows: got.windows.map((w) => ({
      ...pick(w, ["title", "ident", "width", "height", "background", "visible", "position"]),
      gauges: w.gauges.map((g) => pick(g, ["module", "gauge", "x", "y", "width", "height", "width_given", "height_given"])),
    })) };
    layout.windows[0].width += 40;
    const answer = await fetch(server.url + "/api/panel", { method: "PUT", headers: { "Content-Type": "application/json" },
                                                           body: JSON.stringify(layout) });
    assert.equal(answer.status, 200, await answer.text());
    const wider = (await (await fetch(server.url + "/api/state")).json()).width;
    assert.ok(wider > 0, "the wider layout is taken");
    await waitFor("the cockpit laid out on the wider window", () =>
      page.evaluate(width => window.cockpit.view.tiles[0]?.region.width === width, layout.windows[0].width));
    const frames = await page.evaluate(() => window.cockpit.view.frames);
    await waitFor("the cockpit drawing again", () => page.evaluate(n => window.cockpit.view.frames > n, frames));
    assert.equal(await page.evaluate(() => window.beforeEdit), true, "the cockpit loaded again rather than laying out in place");
  } finally {
    await page.close();
  }
});
