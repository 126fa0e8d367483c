// The live panel in a real browser: headless Chromium opens the page that
// `glidepanel serve` gives, and the pilot's hands and FlightGear's stream
// act on it. What the page shows is read off its canvas, pixel by pixel.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { chromium } from "playwright-core";

import { chromiumArgs, chromiumPath, fgReplay, panelPixel, startServer, waitFor } from "./harness.mjs";

const recording = new URL("../data/flightgear_first_400.csv", import.meta.url).pathname;

// The canvas beside the server's own picture of this moment: how many pixels
// differ, and the box around them. Frames keep coming while this runs, so
// whatever moves may differ; everything else must be equal to the byte.
function compareWithServer(page) {
  return page.evaluate(async () => {
    const canvas = document.getElementById("panel");
    const bitmap = await createImageBitmap(await (await fetch("/api/panel.png")).blob());
    const probe = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
    probe.drawImage(bitmap, 0, 0);
    if (canvas.width !== bitmap.width || canvas.height !== bitmap.height)
      return { size: [canvas.width, canvas.height], expected: [bitmap.width, bitmap.height] };
    const server = probe.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const shown = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = 0, colours = new Set();
    const box = { left: Infinity, top: Infinity, right: -1, bottom: -1 };
    for (let i = 0; i < shown.length; i += 4) {
      if (i % 64 === 0) colours.add((shown[i] << 16) | (shown[i + 1] << 8) | shown[i + 2]);
      if (shown[i] === server[i] && shown[i + 1] === server[i + 1] && shown[i + 2] === server[i + 2] &&
          shown[i + 3] === server[i + 3]) continue;
      ++differing;
      const x = (i / 4) % canvas.width, y = Math.floor(i / 4 / canvas.width);
      box.left = Math.min(box.left, x); box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y); box.bottom = Math.max(box.bottom, y);
    }
    return { differing, box, colours: colours.size };
  });
}

// Panel pixels of a square around (x, y), as the canvas shows them.
function canvasPixels(page, { x, y }, half = 0) {
  return page.evaluate(({ x, y, half }) => Array.from(
    document.getElementById("panel").getContext("2d").getImageData(x - half, y - half, 2 * half + 1, 2 * half + 1).data),
  { x, y, half });
}

// Where panel pixel (x, y) is on the screen, the canvas being scaled to the window.
function screenPoint(page, { x, y }) {
  return page.evaluate(({ x, y }) => {
    const canvas = document.getElementById("panel");
    const box = canvas.getBoundingClientRect();
    return { x: box.left + (x + 0.5) * box.width / canvas.width, y: box.top + (y + 0.5) * box.height / canvas.height };
  }, { x, y });
}

// Equal to the server's picture but for the yaw string, which flutters on
// the canopy every frame whatever the variables do.
async function showsTheServersPicture(page, state) {
  const yaw = state.layout.find(g => g.module === "Dravik");
  return waitFor("the canvas to show the server's picture", async () => {
    const seen = await compareWithServer(page);
    assert.equal(seen.size, undefined, `canvas ${seen.size} instead of ${seen.expected}`);
    const insideYaw = seen.differing === 0 ||
      (seen.box.left >= yaw.x && seen.box.right < yaw.x + yaw.width && seen.box.top >= yaw.y &&
       seen.box.bottom < yaw.y + yaw.height);
    return insideYaw ? seen : null;
  });
}

async function openPage(browser, server) {
  const page = await browser.newPage({ viewport: { width: 1600, height: 900 }, hasTouch: true });
  const problems = [];
  page.on("pageerror", error => problems.push(error.message));
  page.on("console", message => { if (message.type() === "error") problems.push(message.text()); });
  await page.goto(server.url + "/");
  await waitFor("the first picture", () => page.evaluate(() => document.getElementById("panel").width > 300));
  return { page, problems };
}

// Degrees clockwise from +x, as the trace gives a needle's angle, of the line
// from a face's pivot to a point on it.
const directionOf = (pivot, point) => Math.atan2(point[1] - pivot[1], point[0] - pivot[0]) * 180 / Math.PI;
const sameAngle = (a, b) => Math.abs(((a - b) % 360 + 540) % 360 - 180);
// A face pixel `radius` out from the pivot at `angle`.
const alongNeedle = (pivot, angle, radius) => [
  Math.round(pivot[0] + radius * Math.cos(angle * Math.PI / 180)),
  Math.round(pivot[1] + radius * Math.sin(angle * Math.PI / 180)),
];

describe("the live panel by hand", () => {
  let server, browser, page, problems, state;
  before(async () => {
    assert.ok(existsSync(chromiumPath), `${chromiumPath} is missing: run scripts/install-deps.sh`);
    server = await startServer();
    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
    ({ page, problems } = await openPage(browser, server));
    assert.equal((await server.api("source", { source: "hand" })).status, 200);
    state = await server.state();
  });
  after(async () => {
    await browser?.close();
    if (server) {
      // Cleanly, then by the signal itself, as a shell expects of Ctrl-C.
      const ended = await server.stop();
      assert.deepEqual(ended, { code: null, signal: "SIGINT" }, `Ctrl-C ended serve so: ${server.stderr()}`);
      assert.equal(server.stderr(), "glidepanel: interrupted (SIGINT)\n");
      assert.ok(existsSync(`${server.workdir}/TQ-417.DAT`), "the variometer's state file was not written on Ctrl-C");
      await server.cleanUp();
    }
    assert.deepEqual(problems, [], "the page reported errors");
  });

  it("shows the server's picture, scaled to the window", async () => {
    const seen = await showsTheServersPicture(page, state);
    assert.ok(seen.colours > 200, `only ${seen.colours} colours on the canvas`);
    const shown = await page.evaluate(() => document.getElementById("panel").getBoundingClientRect().width);
    assert.ok(shown > 1000 && shown < 1600, `the canvas is ${shown} px wide on a 1600 px window`);
  });

  it("flips the variometer's range lever on a click, and the picture follows", async () => {
    const lever = async () => (await server.state()).gauges.Orkelo.find(e => e.element === 2).value;
    assert.equal(await lever(), 1);  // down: the 5 m/s range
    const at = panelPixel(state, "Orkelo", 199, 71);
    const before = await canvasPixels(page, at, 6);
    // Time from the press to the first drawn change, taken in the page.
    await page.evaluate(({ x, y }) => {
      const canvas = document.getElementById("panel");
      const context = canvas.getContext("2d");
      const region = () => context.getImageData(x - 6, y - 6, 13, 13).data.join();
      const start = region();
      window.pressToPicture = new Promise(resolve => canvas.addEventListener("pointerdown", down => {
        const watch = () => region() !== start ? resolve(performance.now() - down.timeStamp)
                                               : requestAnimationFrame(watch);
        watch();
      }, { once: true }));
    }, at);
    const point = await screenPoint(page, at);
    await page.mouse.click(point.x, point.y);
    const delay = await page.evaluate(() => window.pressToPicture);
    console.log(`click to changed picture: ${delay.toFixed(0)} ms`);
    assert.ok(delay < 1000, `the picture changed ${delay} ms after the click`);
    await waitFor("the lever to read up", async () => await lever() === 0);
    assert.notDeepEqual(await canvasPixels(page, at, 6), before);
    await showsTheServersPicture(page, state);
  });

  it("takes a tap as a click", async () => {
    const lever = async () => (await server.state()).gauges.Orkelo.find(e => e.element === 2).value;
    const down = await screenPoint(page, panelPixel(state, "Orkelo", 199, 91));
    await page.touchscreen.tap(down.x, down.y);
    await waitFor("the lever to read down again", async () => await lever() === 1);
  });

  it("dims the panel at night and lights the instruments with the switch", async () => {
    // Mean brightness of a gauge's box on the canvas, once it shows the
    // server's picture (which may still be the one before the change).
    const brightness = async module => {
      await showsTheServersPicture(page, state);
      const g = state.layout.find(l => l.module === module);
      return page.evaluate(({ x, y, width, height }) => {
        const data = document.getElementById("panel").getContext("2d")
          .getImageData(Math.round(x), Math.round(y), Math.round(width), Math.round(height)).data;
        let sum = 0;
        for (let i = 0; i < data.length; i += 4) sum += data[i] + data[i + 1] + data[i + 2];
        return sum / (data.length / 4) / 3;
      }, g);
    };
    const day = await brightness("Belvan");
    await page.click("button[data-light=night]");
    await waitFor("night", async () => (await server.state()).light === "night");
    const night = await waitFor("the airspeed gauge dark", async () => {
      const seen = await brightness("Belvan");
      return seen < day / 3 && seen;
    });
    const lightsSwitch = await screenPoint(page, panelPixel(state, "Nimbel", 17, 20));
    for (let press = 0; press < 2 && !(await server.state()).panel_lights; ++press) {
      await page.mouse.click(lightsSwitch.x, lightsSwitch.y);
      await new Promise(resolve => setTimeout(resolve, 300));
    }
    assert.equal((await server.state()).panel_lights, true);
    await waitFor("the airspeed gauge lit", async () => await brightness("Belvan") > night * 1.5);
    assert.match(await page.locator("#log").textContent(), /panel lights on/);
    await page.click("button[data-light=day]");
    await waitFor("day", async () => (await server.state()).light === "day");
  });

  it("moves the airspeed needle to the table's angle from the slider", async () => {
    // The calibration table puts 81 kt on the face's mark at (135, 30),
    // seen from the pivot at (153, 154); 0 kt points straight down.
    const pivot = [153, 154];
    const at81 = directionOf(pivot, [135, 30]), at0 = directionOf(pivot, [153, 289]);
    const probe = angle => panelPixel(state, "Belvan", ...alongNeedle(pivot, angle, 75));
    assert.equal((await server.api("variables", { 61: 0 })).status, 200);
    const needle = async () => (await server.state()).gauges.Belvan.find(e => e.kind === "needle");
    await waitFor("the needle at rest", async () => sameAngle((await needle()).angle, at0) < 0.5);
    await showsTheServersPicture(page, state);
    const restBefore = await canvasPixels(page, probe(at0), 1), markBefore = await canvasPixels(page, probe(at81), 1);

    // The slider reads km/h, the pilot's unit: 150 km/h is 81 kt to 0.01.
    await page.locator("#v61range").fill("150");
    await waitFor("81 kt from the slider", async () => Math.abs((await needle()).value - 81) < 0.01);
    assert.ok(sameAngle((await needle()).angle, at81) < 0.5, `needle at ${(await needle()).angle} deg, not ${at81}`);
    await showsTheServersPicture(page, state);
    assert.notDeepEqual(await canvasPixels(page, probe(at81), 1), markBefore, "no needle drawn over the 81 kt mark");
    assert.notDeepEqual(await canvasPixels(page, probe(at0), 1), restBefore, "the needle is still drawn at rest");
    assert.equal(await page.inputValue("#v61number"), "150");
  });

  it("repeats the pressure knob while it is held", async () => {
    assert.equal((await server.api("variables", { 75: 1000 })).status, 200);
    const knob = await screenPoint(page, panelPixel(state, "Pellum", 52, 280));
    await page.mouse.move(knob.x, knob.y);
    await waitFor("the knob's tooltip", () => page.evaluate(() => document.getElementById("tip").textContent)
      .then(text => text === "Altimeter setting (millibars)"));
    await page.mouse.down();
    await new Promise(resolve => setTimeout(resolve, 1200));
    await page.mouse.up();
    // One step on the press, one after 400 ms and then one every 100 ms:
    // nine in 1.2 s, give or take the network's share of the time.
    const steps = (await server.state()).variables["75"] - 1000;
    assert.ok(steps >= 5 && steps <= 11, `${steps} steps in a 1.2 s hold`);
    await waitFor("the steps in the page's event log", () => page.evaluate(
      () => document.getElementById("log").textContent.split("pressure setting +1 mbar").length - 1)
      .then(logged => logged >= steps));
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("panel")).cursor), "n-resize");
  });
});

describe("the live panel from FlightGear", () => {
  let server, browser, page, problems;
  before(async () => {
    server = await startServer(["--fg-udp", "0"]);
    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
    ({ page, problems } = await openPage(browser, server));
  });
  after(async () => {
    await browser?.close();
    if (server) {
      assert.deepEqual(await server.stop(), { code: null, signal: "SIGINT" }, server.stderr());
      await server.cleanUp();
    }
    assert.deepEqual(problems, [], "the page reported errors");
  });

  it("moves the needles to the values a replayed stream gives", async () => {
    const state = await server.state();
    assert.equal(state.source.kind, "flightgear");
    const replay = spawn(fgReplay, [recording, String(server.fgPort), "--rate", "400"], { stdio: "pipe" });
    const status = await new Promise(resolve => replay.on("exit", resolve));
    assert.equal(status, 0);
    const { readFile } = await import("node:fs/promises");
    const rows = (await readFile(recording, "utf8")).trim().split("\n");
    const names = rows[0].split(","), last = rows.at(-1).split(",").map(Number);
    const recorded = name => last[names.indexOf(name)];
    const live = await waitFor("the last line applied", async () => {
      const s = await server.state();
      return s.variables["61"] === recorded("ias_kt") ? s : null;
    });
    assert.equal(live.variables["65"], recorded("vsi_fpm"));
    assert.equal(live.variables["75"], recorded("qnh_mb"));
    assert.equal(live.variables["351"], recorded("nlf_g") * 625);
    assert.equal(live.gauges.Belvan.find(e => e.kind === "needle").value, recorded("ias_kt"));
    assert.equal(live.flightgear.outcomes["applied"] + live.flightgear.outcomes["start-up row"], rows.length - 1);
    await showsTheServersPicture(page, live);
    assert.match(await page.locator("#live").textContent(), /^FlightGear: (live( · [\d.]+ datagrams a second)?|no data for \d+ s)$/);
  });

  // FlightGear paused sends its last line over and over: the page says so,
  // and counts none of it as a bad packet.
  it("shows a repeated last line as paused", async () => {
    const { createSocket } = await import("node:dgram");
    const { readFile } = await import("node:fs/promises");
    const last = (await readFile(recording, "utf8")).trim().split("\n").at(-1) + "\n";
    const socket = createSocket("udp4");
    const send = () => new Promise(resolve => socket.send(last, server.fgPort, "127.0.0.1", resolve));
    try {
      const text = await waitFor("the page to say paused", async () => {
        await send();
        const shown = await page.locator("#live").textContent();
        return shown.startsWith("FlightGear: paused") ? shown : null;
      });
      assert.equal(text, "FlightGear: paused");
    } finally {
      socket.close();
    }
  });
});
