// The cockpit page in a real browser at the screens pilots use: it fills the
// screen (a phone with the gauges one by one), its drawer opens and closes as
// a pilot expects, it takes a finger on the knobs, says at once when the
// server is gone or silent and comes back with it, lays an edited panel out
// in place, and its variometer voice has the pitch and cadence it should. Screenshots of each size go to $COCKPIT_SHOTS (or a temporary
// folder) to be looked at.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { chromium } from "playwright-core";

import { chromiumArgs, chromiumPath, startServer, waitFor } from "./harness.mjs";

const shots = process.env.COCKPIT_SHOTS ?? join(tmpdir(), "glidepanel-cockpit-shots");
mkdirSync(shots, { recursive: true });

const screens = [
  { name: "1920x1080", width: 1920, height: 1080, ratio: 1, touch: false },
  { name: "1366x768", width: 1366, height: 768, ratio: 1, touch: false },
  { name: "1024x768", width: 1024, height: 768, ratio: 1, touch: false },
  { name: "tablet-768x1024", width: 768, height: 1024, ratio: 2, touch: true },
  { name: "phone-390x844", width: 390, height: 844, ratio: 3, touch: true },
];

async function openCockpit(browser, server, screen, path = "/cockpit") {
  const context = await browser.newContext({
    viewport: { width: screen.width, height: screen.height }, deviceScaleFactor: screen.ratio,
    hasTouch: screen.touch, isMobile: screen.touch,
  });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", error => problems.push(error.message));
  await page.goto(server.url + path);
  // Drawn: some tile has a pixel that is not the page's background.
  await waitFor("the panel drawn", () => page.evaluate(() => window.cockpit?.view.frames > 0));
  return { context, page, problems };
}

// What the screen shows: the tiles' boxes and backing stores, and whatever
// else is visible.
function measure(page) {
  return page.evaluate(() => {
    const tiles = [...document.querySelectorAll("#stage canvas")].map(c => {
      const box = c.getBoundingClientRect();
      return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height,
               pixelWidth: c.width, pixelHeight: c.height };
    });
    const visible = id => { const e = document.getElementById(id); return !e.hidden && getComputedStyle(e).display !== "none"; };
    return {
      tiles, ratio: devicePixelRatio, innerWidth, innerHeight, sharp: window.cockpit.view.sharp, view: window.cockpit.shown(),
      scrolls: document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight,
      others: ["banner", "drawer", "tap-for-sound", "tip"].filter(visible),
    };
  });
}

// The screen point of the middle of the altimeter knob's half with `cursor`.
function knobHalf(page, cursor) {
  return page.evaluate(cursor => {
    const area = window.cockpit.state().areas.find(a => a.module === "Pellum" && a.cursor === cursor);
    const tile = window.cockpit.view.tiles.find(({ region: r }) => area.x >= r.x && area.x < r.x + r.width &&
                                                                    area.y >= r.y && area.y < r.y + r.height);
    const box = tile.canvas.getBoundingClientRect(), scale = box.width / tile.region.width;
    return { x: box.left + (area.x + area.width / 2 - tile.region.x) * scale,
             y: box.top + (area.y + area.height / 2 - tile.region.y) * scale };
  }, cursor);
}

// A tap by finger or, on a screen without touch, a mouse click.
const tap = (page, screen, { x, y }) => screen.touch ? page.touchscreen.tap(x, y) : page.mouse.click(x, y);

// A server of its own and the cockpit open on it for one group of tests;
// a test may put a restarted server in `at.server`.
function cockpitOnAServer(screen, path = "/cockpit") {
  const at = {};
  before(async () => {
    at.server = await startServer();
    at.browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
    ({ context: at.context, page: at.page } = await openCockpit(at.browser, at.server, screen, path));
  });
  after(async () => {
    await at.browser?.close();
    await at.server?.stop();
    await at.server?.cleanUp();
  });
  return at;
}

describe("the cockpit on every screen", () => {
  let server, browser;
  before(async () => {
    server = await startServer();
    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    await server?.cleanUp();
  });

  it("fills the screen with the panel alone, or a phone with the gauges, at the screen's pixels", async () => {
    for (const screen of screens) {
      const { context, page, problems } = await openCockpit(browser, server, screen);
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(shots, `cockpit-${screen.name}.png`) });
      const m = await measure(page);
      const left = Math.min(...m.tiles.map(t => t.left)), right = Math.max(...m.tiles.map(t => t.right));
      const top = Math.min(...m.tiles.map(t => t.top)), bottom = Math.max(...m.tiles.map(t => t.bottom));
      assert.equal(m.view, screen.name.startsWith("phone") ? "gauges" : "panel", screen.name);
      const share = m.tiles.reduce((sum, t) => sum + t.width * t.height, 0) / (screen.width * screen.height);
      if (m.view === "gauges") assert.ok(share >= 0.6, `${screen.name}: the gauges cover ${Math.round(share * 100)} %`);
      else assert.ok(right - left >= screen.width - 1 || bottom - top >= screen.height - 1,
                     `${screen.name}: the panel is ${right - left} x ${bottom - top}`);
      assert.ok(left >= -0.5 && top >= -0.5 && right <= screen.width + 0.5 && bottom <= screen.height + 0.5,
                `${screen.name}: the panel runs off the screen`);
      assert.equal(m.scrolls, false, `${screen.name}: scroll bars`);
      assert.deepEqual(m.others, [], `${screen.name}: more than the panel on screen`);
      for (const t of m.tiles) {
        assert.ok(t.pixelWidth >= Math.round(t.width * m.ratio) - 1 && t.pixelHeight >= Math.round(t.height * m.ratio) - 1,
                  `${screen.name}: a ${t.width} x ${t.height} CSS px tile has only ${t.pixelWidth} x ${t.pixelHeight} pixels`);
      }
      // Sharp means drawn by the server at those pixels, which it does once
      // it answers the view; a server that draws only the whole picture has
      // it scaled up by the page instead.
      if (m.sharp) {
        const upscale = await page.evaluate(() => window.cockpit.view.tiles.map(t => t.pixel_width / t.canvas.width));
        for (const u of upscale) assert.ok(u <= 1.1, `${screen.name}: upscaled ${u}x`);
      }
      assert.deepEqual(problems, []);
      await context.close();
    }
  });

  it("shows one gauge as wide as a portrait screen allows", async () => {
    const { context, page } = await openCockpit(browser, server, screens[3], "/cockpit?gauges=Orkelo");
    await page.screenshot({ path: join(shots, "cockpit-orkelo-portrait.png") });
    const m = await measure(page);
    assert.equal(m.tiles.length, 1);
    assert.ok(m.tiles[0].width >= screens[3].width - 16 - 1, `the variometer is ${m.tiles[0].width} px wide`);
    assert.equal(await page.getByRole("img", { name: "Variometer Halvard" }).isVisible(), true, "the tile not named");
    await context.close();
  });

  it("opens the drawer by the menu button, and closes it by the button, Escape and a tap outside", async () => {
    assert.equal((await server.api("variables", { 75: 1000 })).status, 200);
    for (const screen of [screens[4], screens[3], screens[0]]) {
      const { context, page } = await openCockpit(browser, server, screen);
      const menu = await page.locator("#menu").boundingBox();
      const button = { x: menu.x + menu.width / 2, y: menu.y + menu.height / 2 };
      // The drawer open or shut, as it shows, as the button says and where the focus went.
      const expect = async (open, how) => {
        const seen = await page.evaluate(() => ({
          open: document.getElementById("drawer").checkVisibility(),
          expanded: document.getElementById("menu").getAttribute("aria-expanded"),
          focus: document.activeElement.closest("#drawer") ? "drawer" : document.activeElement.id,
        }));
        assert.deepEqual(seen, { open, expanded: String(open), focus: open ? "drawer" : "menu" }, `${screen.name}: ${how}`);
      };
      assert.equal(await page.getAttribute("#menu", "aria-label"), "Menu");
      await tap(page, screen, button);
      await expect(true, "opened by the button");
      // The gauges by the names they give themselves, the module in the tooltip.
      const named = await page.locator("#drawer a[title]").evaluateAll(links => links.map(a => `${a.title}: ${a.textContent}`));
      assert.ok(named.includes("Orkelo: Variometer Halvard") && named.includes("Belvix: Velocor (300 kmh) · Rear Seat"),
                `${screen.name}: the drawer offers ${named}`);
      await tap(page, screen, button);
      await expect(false, "closed by the button over the drawer");
      await tap(page, screen, button);
      await page.keyboard.press("Escape");
      await expect(false, "closed by Escape");
      await tap(page, screen, button);
      // On the altimeter's knob where the drawer leaves it in sight, else at the screen's left edge.
      const knob = await knobHalf(page, "up");
      const drawer = await page.locator("#drawer").boundingBox();
      await tap(page, screen, knob.x < drawer.x - 4 ? knob : { x: 6, y: screen.height / 2 });
      await expect(false, "closed by a tap outside");
      await page.waitForTimeout(300);
      assert.equal((await server.state()).variables["75"], 1000, `${screen.name}: the tap that closed the drawer turned a knob`);
      await context.close();
    }
  });
});

describe("the cockpit under a finger", () => {
  let server, browser, context, page, cdp;
  before(async () => {
    server = await startServer();
    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
    ({ context, page } = await openCockpit(browser, server, screens[3]));
    cdp = await context.newCDPSession(page);
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    await server?.cleanUp();
  });

  const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
  const pressure = async () => (await server.state()).variables["75"];

  it("turns the pressure knob a step for a tap and a step per 16 px of drag", async () => {
    assert.equal((await server.api("variables", { 75: 1000 })).status, 200);
    const up = await knobHalf(page, "up"), down = await knobHalf(page, "down");
    await page.touchscreen.tap(up.x, up.y);
    await waitFor("one step up from a tap", async () => (await pressure()) === 1001);
    await page.touchscreen.tap(down.x, down.y);
    await waitFor("one step down from a tap", async () => (await pressure()) === 1000);
    // A finger that just misses the knob still turns it.
    await page.touchscreen.tap(up.x, up.y - 25);
    await waitFor("a step from a tap beside the knob", async () => (await pressure()) === 1001);

    await touch("touchStart", [{ x: up.x, y: up.y }]);
    for (let dy = 4; dy <= 50; dy += 4) await touch("touchMove", [{ x: up.x, y: up.y - dy }]);
    await touch("touchEnd", []);
    await waitFor("three steps up from a 50 px drag", async () => (await pressure()) === 1004);
    await touch("touchStart", [{ x: down.x, y: down.y }]);
    for (let dy = 4; dy <= 34; dy += 4) await touch("touchMove", [{ x: down.x, y: down.y + dy }]);
    await touch("touchEnd", []);
    await waitFor("two steps down from a 34 px drag", async () => (await pressure()) === 1002);
    await page.waitForTimeout(300);
    assert.equal(await pressure(), 1002, "a step too many");
  });

  it("shows the area's tooltip on a long press, without turning the knob", async () => {
    const up = await knobHalf(page, "up");
    await touch("touchStart", [{ x: up.x, y: up.y }]);
    await waitFor("the tooltip", () => page.evaluate(() => document.getElementById("tip").textContent)
      .then(text => text === "Altimeter setting (millibars)"), 3000);
    assert.equal(await page.locator("#tip").isVisible(), true);
    await touch("touchEnd", []);
    await page.waitForTimeout(300);
    assert.equal(await pressure(), 1002, "the long press turned the knob");
  });
});

describe("the cockpit when the server goes and comes back", () => {
  const at = cockpitOnAServer(screens[3]);
  const frames = () => at.page.evaluate(() => window.cockpit.view.frames);

  // A server that stops answering closes no socket: the page hears nothing.
  it("says so within 3 s of the server falling silent, refuses taps till it answers, and carries on", async () => {
    const alert = at.page.getByRole("alert");
    assert.equal(await alert.isVisible(), false);
    at.server.child.kill("SIGSTOP");
    const stopped = Date.now();
    try {
      await waitFor("the alert", () => alert.isVisible(), 3000);
      console.log(`alert ${Date.now() - stopped} ms after the server fell silent`);
      assert.equal(await at.page.evaluate(() => document.body.classList.contains("lost")), true, "the panel not dimmed");
      await tap(at.page, screens[3], { x: screens[3].width / 2, y: screens[3].height / 2 });
      await waitFor("word that the tap was not sent", async () => /not sent/.test(await alert.textContent()), 1000);
    } finally {
      at.server.child.kill("SIGCONT");
    }
    const resumed = Date.now();
    await waitFor("the alert gone", async () => !(await alert.isVisible()), 3000);
    const before = await frames();
    await waitFor("frames again", async () => (await frames()) > before + 3, 3000 - (Date.now() - resumed));
    console.log(`frames again ${Date.now() - resumed} ms after the server went on`);
  });

  it("says so within 2 s, and clears and draws again after a restart on the same port", async () => {
    const alert = at.page.getByRole("alert");
    assert.equal(await alert.isVisible(), false);
    const port = Number(new URL(at.server.url).port);
    await at.server.stop();
    const stopped = Date.now();
    await waitFor("the alert", () => alert.isVisible(), 2000);
    console.log(`alert ${Date.now() - stopped} ms after the server stopped`);
    await at.page.screenshot({ path: join(shots, "cockpit-lost.png") });
    at.server = await startServer([], { port, workdir: at.server.workdir });
    const restarted = Date.now();
    await waitFor("the alert gone", async () => !(await alert.isVisible()), 8000);
    const before = await frames();
    await waitFor("frames again", async () => (await frames()) > before + 3);
    console.log(`frames again ${Date.now() - restarted} ms after the restart`);
  });
});

describe("the variometer's voice", () => {
  const at = cockpitOnAServer(screens[3], "/cockpit?sound=on");

  it("asks for a tap, then sounds", async () => {
    assert.equal(await at.page.locator("#tap-for-sound").isVisible(), true);
    await at.page.locator("#tap-for-sound").tap();
    await waitFor("the sound running", () => at.page.evaluate(() => window.cockpit.sound.running()));
    assert.equal(await at.page.locator("#tap-for-sound").isVisible(), false);
  });

  // The voice rendered as the page would play it for a steady climb, and
  // measured: the pitch by zero crossings while it sounds, the cadence by
  // when each beep starts and how long it lasts.
  it("has the pitch and cadence of 0, +2 and -3 m/s within 3 %", async () => {
    const expected = [
      { climb: 0, hz: 500, period: 0.6, on: 0.4 },
      { climb: 2, hz: 900, period: 0.42, on: 0.28 },
      { climb: -3, hz: 320 },
    ];
    for (const { climb, hz, period, on } of expected) {
      const heard = await at.page.evaluate(async climb => {
        const { Voice } = await import("/js/sound.js");
        const { toneFor } = await import("/js/tone.js");
        const rate = 48000, seconds = 3;
        const context = new OfflineAudioContext(1, rate * seconds, rate);
        const voice = new Voice(context, context.destination);
        // As the page's timer feeds it: every 50 ms, 200 ms ahead.
        for (let t = 0; t < seconds; t += 0.05) voice.schedule(toneFor(climb), t, t + 0.2);
        const samples = (await context.startRendering()).getChannelData(0);
        const loud = [];
        for (let i = 0; i < samples.length; i += 48) {
          let peak = 0;
          for (let j = i; j < i + 48; ++j) peak = Math.max(peak, Math.abs(samples[j]));
          loud.push(peak > 0.3);
        }
        const starts = [], lengths = [];
        for (let ms = 1; ms < loud.length; ++ms) {
          if (loud[ms] && !loud[ms - 1]) starts.push(ms / 1000);
          if (!loud[ms] && loud[ms - 1] && starts.length > 0) lengths.push(ms / 1000 - starts.at(-1));
        }
        let crossings = 0, sounding = 0;
        for (let i = rate / 2; i < samples.length; ++i) {
          if (!loud[Math.floor(i / 48)] || !loud[Math.floor(i / 48) - 1] || !loud[Math.floor(i / 48) + 1]) continue;
          ++sounding;
          if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
        }
        return { starts, lengths, hz: crossings / (sounding / rate) };
      }, climb);
      const within = (actual, wanted, what) =>
        assert.ok(Math.abs(actual - wanted) <= 0.03 * wanted, `${climb} m/s: ${what} ${actual}, not ${wanted}`);
      within(heard.hz, hz, "pitch");
      if (period === undefined) {
        assert.equal(heard.starts.length, 1, `${climb} m/s: the sinking tone is broken up`);
        continue;
      }
      const periods = heard.starts.slice(1).map((s, i) => s - heard.starts[i]);
      assert.ok(periods.length >= 3, `${climb} m/s: ${heard.starts.length} beeps`);
      for (const p of periods) within(p, period, "period");
      for (const l of heard.lengths) within(l, on, "beep");
    }
  });
});

describe("the cockpit's panel replaced", () => {
  const at = cockpitOnAServer(screens[2]);
  const tiles = () => measure(at.page).then(m => m.tiles, () => []);
  // A mark on the page that a reload would wipe.
  const notReloaded = async () => assert.equal(await at.page.evaluate(() => window.marker), "as it was", "the page reloaded");
  before(() => at.page.evaluate(() => { window.marker = "as it was"; }));

  it("lays an edited panel out again in place, the drawer left open", async () => {
    await at.page.click("#menu");
    const panel = await (await fetch(at.server.url + "/api/panel")).json();
    const put = body => fetch(at.server.url + "/api/panel", { method: "PUT", headers: { "Content-Type": "application/json" },
                                                              body: JSON.stringify(body) });
    assert.equal((await tiles()).length, 2);
    panel.windows[1].visible = false;
    assert.equal((await put(panel)).status, 200);
    await waitFor("the front panel alone", async () => (await tiles()).length === 1);
    panel.windows[1].visible = true;
    assert.equal((await put(panel)).status, 200);
    await waitFor("both windows again", async () => (await tiles()).length === 2);
    const before = await at.page.evaluate(() => window.cockpit.view.frames);
    await waitFor("frames of the new panel", () => at.page.evaluate(n => window.cockpit.view.frames > n + 3, before));
    assert.equal(await at.page.locator("#drawer").isVisible(), true, "the drawer closed");
    await notReloaded();
  });

  it("offers the panels folder's panels in the drawer and shows the one chosen", async () => {
    if (!(await at.page.locator("#drawer").isVisible())) await at.page.click("#menu");
    const choices = await at.page.locator("#drawer [data-panel]").allTextContents();
    assert.ok(choices.includes("glider") && choices.includes("rear-seat"), `panels offered: ${choices}`);
    await at.page.click('#drawer [data-panel="rear-seat"]');
    // The rear seat's panel is one square window: the cockpit lays it out afresh.
    await waitFor("the rear seat's square picture", async () => {
      const shown = await tiles();
      return shown.length === 1 && Math.abs(shown[0].width - shown[0].height) < 2;
    });
    const panel = await (await fetch(at.server.url + "/api/panel")).json();
    assert.equal(panel.windows.length, 1);
    await waitFor("the choice shown", () => at.page.locator('#drawer [data-panel="rear-seat"].on').isVisible());
    await notReloaded();
  });
});
