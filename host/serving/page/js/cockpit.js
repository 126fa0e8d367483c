// The cockpit page: the panel alone, filling the screen. Which part of the
// panel it shows comes from the address, so each screen can be bookmarked:
//   /cockpit                    every window, side by side or stacked; or every
//                               gauge in a grid, where the pilot chose that or
//                               the screen is too tall for the panel (layout.js)
//   /cockpit?window=N           one window, N as in panel.cfg
//   /cockpit?gauges=A,B         just those gauges (by module), in the grid that shows them largest
//   ...&sound=on                the variometer's voice
// A panel edited or chosen anew is laid out again in place: the page, its
// drawer and its sound stay.

import {Connection, post} from "./connection.js";
import {attachDrawer, buildDrawer, fadeWhenIdle, loadSettings, saveSettings, showChoices, showView} from "./controls.js";
import {TileView} from "./drawing.js";
import {attachPointer, tooltip} from "./input.js";
import {arrange} from "./layout.js";
import {ReloadNews, reloadText} from "./reloads.js";
import {VarioSound} from "./sound.js";

const kGapCss = 8;
// The server draws a view at most this many pixels per picture pixel
// (kMaxViewScale in views.h); a gauge shown larger would be blurred.
const kMaxViewScale = 8;
const kPollMs = 1000;
// How long a reload's note stays: a failure longer, to be read.
const kReloadedNoteMs = 5000;
const kNotReloadedNoteMs = 15000;
const kStateTimeoutMs = 5000;
const kLostText = "No connection to the panel server: the picture is stale. Reconnecting…";
const kNotSentText = "Your tap was not sent.";

const stage = document.getElementById("stage");
const banner = document.getElementById("banner");
const drawer = document.getElementById("drawer");
const menu = document.getElementById("menu");
const tapForSound = document.getElementById("tap-for-sound");
const outlines = document.getElementById("outlines");
const note = document.getElementById("note");
const settings = loadSettings();
if (new URLSearchParams(location.search).get("sound") === "on") settings.sound = true;

const view = new TileView(stage);
const sound = new VarioSound();
let state = null;
let showOutlines = false;
let lost = false;
let ticking = false;         // the server sends the climb with each frame
let shown = null;            // the view laid out, as arrange() names it
const reloadNews = new ReloadNews();
let noteTimer = null;

function layOut() {
  if (!state) return;
  const screen = {width: innerWidth, height: innerHeight};
  const ratio = devicePixelRatio || 1;
  const arranged = arrange(state, new URLSearchParams(location.search), settings.view, screen, kGapCss,
                           kMaxViewScale / ratio);
  view.setTiles(arranged.tiles, ratio);
  connection.send(view.viewMessage());
  shown = arranged.view;
  showView(drawer, shown);
  drawOutlines();
}

function drawOutlines() {
  outlines.replaceChildren();
  if (!showOutlines || !state?.areas) return;
  for (const tile of view.tiles) {
    const scale = tile.box.width / tile.region.width;
    for (const a of state.areas) {
      if (a.x + a.width <= tile.region.x || a.x >= tile.region.x + tile.region.width ||
          a.y + a.height <= tile.region.y || a.y >= tile.region.y + tile.region.height) continue;
      const div = document.createElement("div");
      div.className = "area " + a.cursor;
      Object.assign(div.style, {left: tile.box.left + (a.x - tile.region.x) * scale + "px",
                                top: tile.box.top + (a.y - tile.region.y) * scale + "px",
                                width: a.width * scale + "px", height: a.height * scale + "px"});
      outlines.appendChild(div);
    }
  }
}

function setLost(now) {
  if (lost === now) return;
  lost = now;
  document.body.classList.toggle("lost", now);
  banner.hidden = !now;
  banner.textContent = now ? kLostText : "";
}

// A tap on a lost panel goes nowhere: the banner says so.
stage.addEventListener("pointerdown", () => { if (lost) banner.textContent = kLostText + "\n" + kNotSentText; });

const connection = new Connection({
  open() {
    setLost(false);
    view.reset();
    // The panel may have been edited, or the server started on another,
    // while the page was away.
    if (state) layOutAfresh();
  },
  frame(buffer) { view.draw(buffer, () => connection.send("drawn")); },
  text(message) {
    // A view not asked for: the panel was replaced, and is laid out afresh.
    if (message.view && !view.asked(message.view)) layOutAfresh();
    else if (message.view) view.accepted(message.view);
    if (message.tick && Number.isFinite(message.tick.vs_ms)) {
      ticking = true;
      sound.setClimb(message.tick.vs_ms);
    }
    if (message.hover) pointer.hover(message.hover);
    if (message.error) console.warn("the server refused:", message.error);
  },
  lost() {
    setLost(true);
    pointer.lost();
  },
});

const tip = tooltip(document.getElementById("tip"));
const pointer = attachPointer({
  surface: {element: stage, pictureAt: (x, y) => view.pictureAt(x, y)},
  send: message => connection.send(message),
  areas: () => state?.areas ?? [],
  tip,
});

// A gauge's plug-in reloaded since the page opened: a small note at the
// foot of the screen for a while.
function showReloads(reloads) {
  const fresh = reloadNews.fresh(reloads);
  if (fresh.length === 0) return;
  const latest = fresh.at(-1);
  note.textContent = fresh.map(reloadText).join(" · ");
  note.classList.toggle("failed", fresh.some(event => !event.reload.ok));
  note.hidden = false;
  clearTimeout(noteTimer);
  noteTimer = setTimeout(() => { note.hidden = true; }, latest.reload.ok ? kReloadedNoteMs : kNotReloadedNoteMs);
}

// The vertical speed in m/s, by the server's table of variables: its id and
// the scale into the display unit (m/s) come with the state's inputs; none
// when the panel does not read it.
function climbMps(state) {
  const input = state.inputs.find(v => v.key === "vertical_speed");
  return input ? state.variables[input.id] * input.scale : undefined;
}

async function fetchState() {
  const response = await fetch("/api/state", {cache: "no-store", signal: AbortSignal.timeout(kStateTimeoutMs)});
  return response.json();
}

// The state comes every second for the choices, the reloads and, from a
// server without ticks, the climb. The connection alone judges whether the
// server is there.
async function poll() {
  try {
    const first = state === null;
    state = await fetchState();
    if (first) {
      layOut();
      drawerChanged();
      loadPanels();
    }
    showChoices(drawer, state);
    showReloads(state.reloads);
    const climb = climbMps(state);
    if (!ticking && climb !== undefined) sound.setClimb(climb);
  } catch (error) {
    console.warn("no state:", error);
  } finally {
    setTimeout(poll, kPollMs);
  }
}

// The panel's windows, gauges and size from the server's state now, laid out
// again. Calls that come while one is laid out are taken in turn.
let replacing = Promise.resolve();
function layOutAfresh() {
  replacing = replacing.then(async () => {
    state = await fetchState();
    layOut();
    await loadPanels();
  }).catch(error => console.warn("cannot lay out the new panel:", error));
}

// The panels folder's panels, offered in the drawer; choosing one puts it in
// place of the panel shown, for every viewer, and the server's word of it
// lays it out here as for any replacement.
let panels = [];
async function loadPanels() {
  try {
    panels = (await (await fetch("/api/panels", {cache: "no-store"})).json()).panels ?? [];
  } catch {
    panels = [];
  }
  if (state) drawerChanged();
}

async function openPanel(name) {
  const answer = await post("panel/open", {name}).catch(error => ({ok: false, body: String(error)}));
  if (!answer.ok) document.dispatchEvent(new CustomEvent("refused", {detail: answer.body}));
}

// Another view, chosen in the drawer: the address changes to it, and the
// drawer closes to show it.
function go(address) {
  if (location.pathname + location.search !== address) history.pushState(null, "", address);
  layOut();
  drawerControl.show(false);
}
addEventListener("popstate", layOut);

function drawerChanged() {
  saveSettings(settings);
  buildDrawer(drawer, state, settings, {
    sound: on => { settings.sound = on; applySound(); drawerChanged(); },
    volume: (volume, muted) => {
      Object.assign(settings, {volume, muted});
      sound.setVolume(volume, muted);
      saveSettings(settings);
      if (drawer.querySelector("#volume") !== document.activeElement) drawerChanged();
    },
    silentBand: on => { settings.silentBand = sound.silentBand = on; drawerChanged(); },
    outlines: () => { showOutlines = !showOutlines; drawOutlines(); },
    view: chosen => { settings.view = chosen; saveSettings(settings); go("/cockpit"); },
    go,
    openPanel,
  }, panels);
  showView(drawer, shown);
}

// Browsers start sound only from a tap: until then the page asks for one.
async function applySound() {
  sound.setVolume(settings.volume, settings.muted);
  sound.silentBand = settings.silentBand;
  if (!settings.sound) {
    sound.stop();
    tapForSound.hidden = true;
    return;
  }
  tapForSound.hidden = await sound.start();
}
tapForSound.onclick = () => applySound();
addEventListener("pointerdown", () => { if (settings.sound && !sound.running()) applySound(); });

const drawerControl = attachDrawer(menu, drawer);
fadeWhenIdle(menu);
document.addEventListener("refused", e => { banner.hidden = false; banner.textContent = e.detail; setTimeout(() => { if (!lost) banner.hidden = true; }, 4000); });

let resizing = null;
addEventListener("resize", () => { clearTimeout(resizing); resizing = setTimeout(layOut, 150); });

// The screen stays on while the panel shows, where the browser allows it.
async function keepAwake() {
  if (document.visibilityState === "visible") await navigator.wakeLock?.request("screen").catch(() => {});
}
document.addEventListener("visibilitychange", keepAwake);
keepAwake();

// What the browser tests reach for.
window.cockpit = {view, sound, connection, state: () => state, shown: () => shown};

tapForSound.hidden = !settings.sound;
if (settings.sound) applySound();
connection.start();
poll();
