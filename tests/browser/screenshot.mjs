// The README's picture of the live panel: `glidepanel serve` with the
// built-in flight on tow, the pressure knob hovered, shot in headless
// Chromium.
//
//   node tests/browser/screenshot.mjs OUT.png
import { chromium } from "playwright-core";

import { chromiumArgs, chromiumPath, panelPixel, startServer, waitFor } from "./harness.mjs";

const out = process.argv[2];
if (!out) {
  console.error("usage: node tests/browser/screenshot.mjs OUT.png");
  process.exit(2);
}
const server = await startServer();
const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
try {
  const page = await browser.newPage({ viewport: { width: 1500, height: 760 } });
  await page.goto(server.url + "/");
  await server.api("source", { seek: 140 });  // on tow, climbing
  await waitFor("the event log", () => page.evaluate(() => document.getElementById("log").children.length > 0)
    .catch(() => false), 3000).catch(() => {});
  // The variometer's needle lags the climb by its damping: give it ten seconds.
  await waitFor("the flight at 150 s", async () => (await server.state()).source.time > 150, 20000);
  const state = await server.state();
  const knob = panelPixel(state, "Pellum", 52, 280);
  const point = await page.evaluate(({ x, y }) => {
    const canvas = document.getElementById("panel"), box = canvas.getBoundingClientRect();
    return { x: box.left + (x + 0.5) * box.width / canvas.width, y: box.top + (y + 0.5) * box.height / canvas.height };
  }, knob);
  await page.mouse.move(point.x, point.y);
  await waitFor("the tooltip", () => page.evaluate(() => document.getElementById("tip").style.display === "block"));
  await page.screenshot({ path: out });
  console.log(`${out}: the live panel at ${state.source.time.toFixed(0)} s of the built-in flight`);
} finally {
  await browser.close();
  await server.stop();
  await server.cleanUp();
}
