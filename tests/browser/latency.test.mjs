// How far the needle is behind the simulator: a datagram on the FlightGear
// port changes the airspeed, and the cockpit in Chromium draws the changed
// picture on its canvas. Both ends read the same clock (the epoch time of
// `performance`, in Node and in the page), so the time from the datagram sent
// to the canvas drawn is measured as the pilot sees it, through the frame
// loop, the drawing, the encoding, the socket and the page's decoding.
// Steps are spread evenly over the host's 55 ms frame. The figures go to the
// test's output (`ctest -R browser.latency -V`), and the README's table.
import assert from "node:assert/strict";
import dgram from "node:dgram";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { chromium } from "playwright-core";

import { chromiumArgs, chromiumPath, startServer, waitFor } from "./harness.mjs";

const kSteps = 30;
const kFrameMs = 55;
// Steps four frames apart, each a thirtieth of a frame later in it than the
// one before: every frame of a step drawn long before the next.
const kStepMs = 4 * kFrameMs;
// Generous against a busy machine; the README has the figures of an idle one.
const kMedianLimitMs = 30, kP95LimitMs = 100;

// A data line of our protocol: t_s, ias_kt, vsi_fpm, slip_ball, alt_ind_ft, qnh_mb, nlf_g.
const line = (t, knots) => `${t.toFixed(3)},${knots},0,0,3000,1013,1\n`;

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)];
}

describe("datagram to canvas", () => {
  let server, browser, page, socket;
  const send = text => new Promise((resolve, reject) =>
    socket.send(text, server.fgPort, "127.0.0.1", error => (error ? reject(error) : resolve())));

  before(async () => {
    server = await startServer(["--fg-udp", "0"]);
    socket = dgram.createSocket("udp4");
    await send(line(1, 60));
    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2 });
    page = await context.newPage();
    // The airspeed gauge alone: every picture that reaches this page is a
    // change of its needle, which only the datagrams move.
    await page.goto(server.url + "/cockpit?gauges=Belvan");
    await waitFor("the gauge drawn at the screen's pixels", () => page.evaluate(() => window.cockpit?.view.sharp &&
                                                                                    window.cockpit.view.frames > 0));
    await sleep(1000);  // the whole tile at the screen's pixels drawn too
    await page.evaluate(() => {
      const view = window.cockpit.view, draw = view.draw.bind(view);
      window.drawnAt = [];
      view.draw = (buffer, done) => draw(buffer, () => {
        window.drawnAt.push(performance.timeOrigin + performance.now());
        done?.();
      });
    });
  });

  after(async () => {
    socket?.close();
    await browser?.close();
    if (server) {
      await server.stop();
      await server.cleanUp();
    }
  });

  it(`reaches the canvas within ${kMedianLimitMs} ms (median) over ${kSteps} steps`, async () => {
    const sent = [], start = performance.now() + kStepMs;
    for (let i = 0; i < kSteps; ++i) {
      await sleep(start + i * kStepMs + (i * kFrameMs) / kSteps - performance.now());
      sent.push(performance.timeOrigin + performance.now());
      await send(line(2 + i, i % 2 === 0 ? 100 : 60));
    }
    await sleep(500);
    const drawn = await page.evaluate(() => window.drawnAt);
    const delays = sent.map((at, i) => {
      const first = drawn.find(t => t >= at && (i + 1 === sent.length || t < sent[i + 1]));
      return first === undefined ? Infinity : first - at;
    });
    const sorted = [...delays].sort((a, b) => a - b);
    const median = percentile(sorted, 0.5), p95 = percentile(sorted, 0.95);
    console.log(`datagram to canvas over ${kSteps} steps: median ${median.toFixed(1)} ms, ` +
                `95th percentile ${p95.toFixed(1)} ms, fastest ${sorted[0].toFixed(1)} ms, slowest ${sorted.at(-1).toFixed(1)} ms`);
    assert.ok(delays.every(Number.isFinite), `a step never reached the canvas: ${delays.join(", ")}`);
    assert.ok(median <= kMedianLimitMs, `median ${median} ms`);
    assert.ok(p95 <= kP95LimitMs, `95th percentile ${p95} ms`);
  });
});
