// The cockpit page: the panel alone, filling the screen. Which part of the
// panel it shows comes from the address, so each screen can be bookmarked:
//   /cockpit                    every window, side by side or stacked
//   /cockpit?window=N           one window, N as in panel.cfg
//   /cockpit?gauges=A,B         just those gauges, in the grid that shows them largest
//   ...&sound=on                the variometer's voice

import {Connection, post} from "./connection.js";
import {buildDrawer, fadeWhenIdle, loadSettings, saveSettings, showChoices} from "./controls.js";
import {TileView} from "./drawing.js";
import {attachPointer, tooltip} from "./input.js";
import {bestGrid, lineUp} from "./layout.js";
import {ReloadNews, reloadText} from "./reloads.js";
import {VarioSound} from "./sound.js";

const kFeetPerMinuteToMs = 0.00508;
const kGapCss = 8;
const kPollMs = 1000;
// How long a reload's note stays: a failure longer, to be read.
const kReloadedNoteMs = 5000;
const kNotReloadedNoteMs = 15000;

const stage = document.getElementById("stage");
const banner = document.getElementById("banner");
const drawer = document.getElementById("drawer");
const menu = document.getElementById("menu");
const tapForSound = document.getElementById("tap-for-sound");
const outlines = document.getElementById("outlines");
const note = document.getElementById("note");
const query = new URLSearchParams(location.search);
const settings = loadSettings();
if (query.get("sound") === "on") settings.sound = true;

const view = new TileView(stage);
const sound = new VarioSound();
let state = null;
let showOutlines = false;
let lost = false;
let ticking = false;         // the server sends the climb with each frame
const reloadNews = new ReloadNews();
let noteTimer = null;

// The regions of the picture this address asks for, each with the size it is laid out at.
function regions() {
  const whole = [{x: 0, y: 0, width: state.width, height: state.height}];
  const box = r => ({x: Math.floor(r.x), y: Math.floor(r.y), width: Math.ceil(r.width), height: Math.ceil(r.height)});
  const named = (query.get("gauges") ?? "").split(",").map(s => s.trim().toLowerCase()).filter(Boolean);
  if (named.length > 0) {
    const chosen = named.map(n => state.layout.find(g => g.module.toLowerCase() === n)).filter(Boolean);
    if (chosen.length > 0) return {grid: true, list: chosen.map(box)};
  }
  const windows = state.windows ?? [];
  if (query.has("window")) {
    const one = windows.find(w => String(w.index) === query.get("window"));
    return {grid: false, list: one ? [box(one)] : whole};
  }
  return {grid: false, list: windows.length > 0 ? windows.map(box) : whole};
}

function layOut() {
  if (!state) return;
  const screen = {width: innerWidth, height: innerHeight};
  const {grid, list} = regions();
  const placed = grid ? bestGrid(list, screen, kGapCss) : lineUp(list, screen, kGapCss);
  view.setTiles(list.map((region, i) => ({region, box: placed.boxes[i]})), devicePixelRatio || 1);
  connection.send(view.viewMessage());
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
  banner.textContent = now ? "No connection to the panel server: the picture is stale. Reconnecting…" : "";
}

const connection = new Connection({
  open() {
    setLost(false);
    view.reset();
    if (view.tiles.length > 0) connection.send(view.viewMessage());
    connection.send({ticks: true});
  },
  frame(buffer) { view.draw(buffer, () => connection.send("drawn")); },
  text(message) {
    // A view not asked for: the panel was edited to another layout, which
    // this page lays out afresh.
    if (message.view && !view.asked(message.view)) location.reload();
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

async function poll() {
  try {
    const response = await fetch("/api/state", {cache: "no-store"});
    const fresh = await response.json();
    const first = state === null;
    state = fresh;
    if (first) {
      layOut();
      drawerChanged();
      loadPanels();
    }
    showChoices(drawer, state);
    showReloads(state.reloads);
    if (!ticking) sound.setClimb(state.variables["65"] * kFeetPerMinuteToMs);
  } catch {
    setLost(true);
  } finally {
    setTimeout(poll, kPollMs);
  }
}

// The panels folder's panels, offered in the drawer; choosing one puts it in
// place of the panel shown, for every viewer.
let panels = [];
async function loadPanels() {
  try {
    panels = (await (await fetch("/api/panels", {cache: "no-store"})).json()).panels ?? [];
  } catch {
    panels = [];
  }
  if (state) drawerChanged();
}

// The page starts afresh on the new panel: its windows, gauges and views are others.
async function openPanel(name) {
  const answer = await post("panel/open", {name}).catch(error => ({ok: false, body: String(error)}));
  if (!answer.ok) return document.dispatchEvent(new CustomEvent("refused", {detail: answer.body}));
  location.reload();
}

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
    openPanel,
  }, panels);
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

menu.onclick = () => { drawer.hidden = !drawer.hidden; };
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
window.cockpit = {view, sound, connection, state: () => state};

tapForSound.hidden = !settings.sound;
if (settings.sound) applySound();
connection.start();
poll();
