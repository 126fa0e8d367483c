// The README's pictures of the cockpit: `glidepanel serve` with the built-in
// flight climbing on tow, /cockpit on a tablet and on a phone, in headless
// Chromium. Shot at one pixel per CSS pixel to keep the files small.
//
//   node tests/browser/cockpit_screenshots.mjs DIR     (writes DIR/cockpit-tablet.png, DIR/cockpit-phone.png)
import { join } from "node:path";
import { chromium } from "playwright-core";

import { chromiumArgs, chromiumPath, startServer, waitFor } from "./harness.mjs";

const out = process.argv[2];
if (!out) {
  console.error("usage: node tests/browser/cockpit_screenshots.mjs DIR");
  process.exit(2);
}
const server = await startServer();
const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
try {
  await server.api("source", { seek: 140 });  // on tow, climbing
  await waitFor("the flight at 150 s", async () => (await server.state()).source.time > 150, 20000);
  for (const [name, width, height] of [["tablet", 768, 1024], ["phone", 390, 844]]) {
    const context = await browser.newContext({ viewport: { width, height }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await page.goto(server.url + "/cockpit");
    await waitFor("the panel drawn", () => page.evaluate(() => window.cockpit?.view.frames > 2));
    await page.screenshot({ path: join(out, `cockpit-${name}.png`) });
    await context.close();
  }
  console.log(`${out}: the cockpit on a tablet and a phone`);
} finally {
  await browser.close();
  await server.stop();
  await server.cleanUp();
}
