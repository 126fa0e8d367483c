// The README's pictures of the cockpit: `glidepanel serve` with the built-in
// flight climbing on tow, /cockpit on a tablet, on a phone (its gauges one by
// one, and its drawer open) and on a desktop screen, in headless Chromium.
// Shot at one pixel per CSS pixel to keep the files small.
//
//   node tests/browser/cockpit_screenshots.mjs DIR
//     (writes DIR/cockpit-tablet.png, cockpit-phone.png, cockpit-phone-drawer.png, cockpit-desktop.png)
import { join } from "node:path";
import { chromium } from "playwright-core";

import { chromiumArgs, chromiumPath, startServer, waitFor } from "./harness.mjs";

const out = process.argv[2];
if (!out) {
  console.error("usage: node tests/browser/cockpit_screenshots.mjs DIR");
  process.exit(2);
}
const shots = [
  { name: "tablet", width: 768, height: 1024, touch: true },
  { name: "phone", width: 390, height: 844, touch: true },
  { name: "phone-drawer", width: 390, height: 844, touch: true, drawer: true },
  { name: "desktop", width: 1920, height: 1080, touch: false },
];
const server = await startServer();
const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
try {
  await server.api("source", { seek: 140 });  // on tow, climbing
  await waitFor("the flight at 150 s", async () => (await server.state()).source.time > 150, 20000);
  for (const { name, width, height, touch, drawer } of shots) {
    const context = await browser.newContext({ viewport: { width, height }, hasTouch: touch, isMobile: touch });
    const page = await context.newPage();
    await page.goto(server.url + "/cockpit");
    await waitFor("the panel drawn", () => page.evaluate(() => window.cockpit?.view.frames > 2));
    if (drawer) {
      await page.click("#menu");
      await page.evaluate(() => document.activeElement.blur());
      await page.locator("#drawer h2", { hasText: "View" }).scrollIntoViewIfNeeded();
    }
    await page.screenshot({ path: join(out, `cockpit-${name}.png`) });
    await context.close();
  }
  console.log(`${out}: the cockpit on a tablet, a phone and a desktop screen`);
} finally {
  await browser.close();
  await server.stop();
  await server.cleanUp();
}
