// Another site open in the pilot's browser: a page on another loopback
// origin tries what a malicious site would (a form-like POST, a JSON POST, a
// WebSocket to the panel, framing the panel) and the panel stays as it was.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";
import { chromium } from "playwright-core";

import { chromiumArgs, chromiumPath, startServer, waitFor } from "./harness.mjs";

// The other site: one page that makes every attempt and reports what it saw.
function attackerPage(panel) {
  return `<!doctype html><title>elsewhere</title>
<iframe id="framed" src="${panel}/"></iframe>
<script>
window.results = (async () => {
  const seen = {};
  try {
    await fetch("${panel}/api/variables", { method: "POST", mode: "no-cors",
      headers: { "Content-Type": "text/plain" }, body: JSON.stringify({ "61": 250 }) });
    seen.plain = "sent";
  } catch (e) { seen.plain = "failed"; }
  try {
    const r = await fetch("${panel}/api/variables", { method: "POST",
      headers: { "Content-Type": "application/json" }, body: JSON.stringify({ "61": 251 }) });
    seen.json = r.status;
  } catch (e) { seen.json = "blocked"; }
  try {
    const r = await fetch("${panel}/api/state");
    seen.read = r.status;
  } catch (e) { seen.read = "blocked"; }
  seen.socket = await new Promise(resolve => {
    const socket = new WebSocket("${panel.replace("http", "ws")}/live");
    socket.onopen = () => {
      socket.send(JSON.stringify({ x: 10, y: 10, action: "click" }));
      resolve("open");
    };
    socket.onerror = () => resolve("refused");
    setTimeout(() => resolve("timeout"), 5000);
  });
  return seen;
})();
</script>`;
}

describe("a page on another origin", () => {
  let server, browser, other, otherUrl;

  before(async () => {
    server = await startServer();
    other = createServer((request, response) => {
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end(attackerPage(server.url));
    });
    await new Promise(resolve => other.listen(0, "127.0.0.1", resolve));
    otherUrl = `http://127.0.0.1:${other.address().port}/`;
    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
  });

  after(async () => {
    await browser?.close();
    other?.close();
    if (server) {
      await server.stop();
      await server.cleanUp();
    }
  });

  it("can neither act on the panel, nor read it, nor frame it", async () => {
    const before = await server.state();
    const page = await browser.newPage();
    await page.goto(otherUrl);
    const seen = await page.evaluate(() => window.results);
    assert.notEqual(seen.json, 200, "a cross-origin JSON POST must not pass");
    assert.equal(seen.read, "blocked", "the state must not be readable from another origin");
    assert.equal(seen.socket, "refused", "a WebSocket from another origin must be refused");
    // The framed panel is blocked: nothing of ours is drawn inside it.
    const framed = page.frames().find(frame => frame !== page.mainFrame());
    await waitFor("the frame to settle", async () => framed.url() !== "about:blank");
    const canvasInFrame = await framed.evaluate(() => document.querySelector("canvas") !== null).catch(() => false);
    assert.equal(canvasInFrame, false, "the panel must not load inside another site's frame");
    // A value set by hand would have made the hand the source, at 250 or 251 kt.
    const after = await server.state();
    assert.equal(after.source.kind, before.source.kind);
    assert.ok(![250, 251].includes(after.variables["61"]), `airspeed ${after.variables["61"]}`);
    await page.close();
  });
});
