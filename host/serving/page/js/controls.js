// The cockpit's drawer: a small menu button that fades when the pilot leaves
// it alone, and behind it the source, the light, the sound, the views, full
// screen, the mouse areas outlined, and the ways to the bench page and the
// panel editor. The page's own settings (sound, volume, the view) are kept
// in the browser.

import {post} from "./connection.js";
import {gaugeLabels} from "./layout.js";
import {simulatorText} from "./simulator.js";

const kFadeMs = 3000;
const kTapClickMs = 500;  // a tap's click follows its pointerup within this
const kStoreKey = "glidepanel.cockpit";
const kViewNames = {panel: "whole panel", gauges: "every gauge"};

export function loadSettings() {
  // view: "panel", "gauges", or null for what suits the screen
  const defaults = {sound: false, volume: 0.5, muted: false, silentBand: false, view: null};
  try {
    return {...defaults, ...JSON.parse(localStorage.getItem(kStoreKey) ?? "{}")};
  } catch {
    return defaults;
  }
}

export function saveSettings(settings) {
  try { localStorage.setItem(kStoreKey, JSON.stringify(settings)); } catch { /* private mode: kept for this visit */ }
}

function button(text, onclick, data = {}) {
  const b = document.createElement("button");
  b.textContent = text;
  b.onclick = onclick;
  Object.assign(b.dataset, data);
  return b;
}

// Fades the menu button after a while without input.
export function fadeWhenIdle(menu) {
  let timer = null;
  const wake = () => {
    menu.classList.remove("faded");
    clearTimeout(timer);
    timer = setTimeout(() => menu.classList.add("faded"), kFadeMs);
  };
  for (const type of ["pointerdown", "pointermove", "keydown"]) addEventListener(type, wake, {passive: true, capture: true});
  wake();
}

// The menu button opens and closes the drawer; Escape, or a tap anywhere
// outside the drawer and the button, closes it, and that tap does nothing
// else. Focus goes into the drawer as it opens and back to the button as it
// closes.
export function attachDrawer(menu, drawer) {
  const show = open => {
    if (open === !drawer.hidden) return;
    drawer.hidden = !open;
    menu.setAttribute("aria-expanded", String(open));
    menu.textContent = open ? "✕" : "☰";
    (open ? drawer.querySelector("button, a, input") : menu)?.focus();
  };
  menu.onclick = () => show(drawer.hidden);
  addEventListener("keydown", e => { if (e.key === "Escape") show(false); });
  // The tap that closed it: its pointer, then the click that may follow it.
  let swallowing = null, clickUntilMs = 0;
  const swallow = e => {
    e.stopPropagation();
    e.preventDefault();
  };
  addEventListener("pointerdown", e => {
    if (drawer.hidden || drawer.contains(e.target) || menu.contains(e.target)) return;
    swallowing = e.pointerId;
    swallow(e);
    show(false);
  }, true);
  const ended = e => {
    if (e.pointerId !== swallowing) return;
    swallow(e);
    swallowing = null;
    clickUntilMs = performance.now() + kTapClickMs;
  };
  addEventListener("pointerup", ended, true);
  addEventListener("pointercancel", ended, true);
  addEventListener("click", e => {
    if (performance.now() >= clickUntilMs) return;
    swallow(e);
    clickUntilMs = 0;
  }, true);
  return {show};
}

// Fills the drawer; `actions` has sound(on), volume(v, muted), outlines(on),
// view("panel" or "gauges"), go(address of a view), openPanel(name);
// `panels` are the panels folder's, as /api/panels lists them.
export function buildDrawer(drawer, state, settings, actions, panels = []) {
  drawer.replaceChildren();
  const section = (title, ...children) => {
    const s = document.createElement("section");
    const h = document.createElement("h2");
    h.textContent = title;
    s.append(h, ...children);
    drawer.appendChild(s);
  };
  const simulator = Object.assign(document.createElement("p"), {id: "simulator"});
  section("Source", ...state.sources.map(kind => button(kind, () => choose("source", {source: kind}, "source", kind),
                                                        {source: kind})), simulator);
  section("Light", ...["day", "dusk", "night"].map(light => button(light, () => choose("light", {light}, "light", light),
                                                                   {light})));
  const volume = document.createElement("input");
  Object.assign(volume, {type: "range", min: 0, max: 1, step: 0.05, value: settings.volume, id: "volume"});
  volume.setAttribute("aria-label", "volume");
  volume.oninput = () => actions.volume(Number(volume.value), settings.muted);
  const sound = button(settings.sound ? "sound on" : "sound off", () => actions.sound(!settings.sound), {sound: ""});
  sound.id = "sound";
  const mute = button(settings.muted ? "unmute" : "mute", () => actions.volume(settings.volume, !settings.muted));
  const quiet = button(settings.silentBand ? "quiet near zero: on" : "quiet near zero: off",
                       () => actions.silentBand(!settings.silentBand));
  section("Sound", sound, mute, volume, quiet);
  const views = ["panel", "gauges"].map(view => button(kViewNames[view], () => actions.view(view), {view}));
  const link = (textContent, href, title = "") => {
    const a = Object.assign(document.createElement("a"), {textContent, href, title});
    a.onclick = e => {
      if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey) return;  // a new tab or window: the browser's
      e.preventDefault();
      actions.go(href);
    };
    return a;
  };
  const windows = (state.windows ?? []).map(w => link(w.title || "window " + w.index, "/cockpit?window=" + w.index));
  const labels = gaugeLabels(state);
  const gauges = state.layout.map((g, i) => link(labels[i], "/cockpit?gauges=" + encodeURIComponent(g.module), g.module));
  section("View", ...views, ...windows, ...gauges);
  if (panels.length > 1) {
    section("Panel", ...panels.map(p => {
      const b = button(p.name, () => actions.openPanel(p.name), {panel: p.name});
      b.classList.toggle("on", p.served);
      return b;
    }));
  }
  const full = button("full screen", () => document.fullscreenElement ? document.exitFullscreen()
                                                                       : document.documentElement.requestFullscreen?.());
  const outlines = button("show touch areas", () => actions.outlines());
  const bench = Object.assign(document.createElement("a"), {textContent: "bench page", href: "/"});
  const edit = Object.assign(document.createElement("a"), {textContent: "edit the panel", href: "/edit"});
  section("Screen", full, outlines, bench, edit);
  showChoices(drawer, state);
}

// A choice shows as made at once; the server's next state confirms it or,
// on a refusal, puts it back.
async function choose(path, body, field, value) {
  for (const b of document.querySelectorAll(`[data-${field}]`)) b.classList.toggle("on", b.dataset[field] === value);
  const answer = await post(path, body).catch(error => ({ok: false, body: String(error)}));
  if (!answer.ok) document.dispatchEvent(new CustomEvent("refused", {detail: answer.body}));
}

// The view shown: the whole panel or every gauge, or neither (one window, some gauges).
export function showView(drawer, view) {
  for (const b of drawer.querySelectorAll("[data-view]")) b.classList.toggle("on", b.dataset.view === view);
}

export function showChoices(drawer, state) {
  const simulator = drawer.querySelector("#simulator");
  if (simulator) simulator.textContent = simulatorText(state.simulator);
  for (const b of drawer.querySelectorAll("[data-source]")) b.classList.toggle("on", b.dataset.source === state.source.kind);
  for (const b of drawer.querySelectorAll("[data-light]")) b.classList.toggle("on", b.dataset.light === state.light);
}
