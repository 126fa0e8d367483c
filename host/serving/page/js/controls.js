// The cockpit's drawer: a small menu button that fades when the pilot leaves
// it alone, and behind it the source, the light, the sound, the views, full
// screen, the mouse areas outlined, and the ways to the bench page and the
// panel editor. The page's own settings (sound, volume) are kept in the
// browser.

import {post} from "./connection.js";

const kFadeMs = 3000;
const kStoreKey = "glidepanel.cockpit";

export function loadSettings() {
  const defaults = {sound: false, volume: 0.5, muted: false, silentBand: false};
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
  for (const type of ["pointerdown", "pointermove", "keydown"]) addEventListener(type, wake, {passive: true});
  wake();
}

// Fills the drawer; `actions` has sound(on), volume(v, muted), outlines(on),
// openPanel(name); `panels` are the panels folder's, as /api/panels lists them.
export function buildDrawer(drawer, state, settings, actions, panels = []) {
  drawer.replaceChildren();
  const section = (title, ...children) => {
    const s = document.createElement("section");
    const h = document.createElement("h2");
    h.textContent = title;
    s.append(h, ...children);
    drawer.appendChild(s);
  };
  section("Source", ...state.sources.map(kind => button(kind, () => choose("source", {source: kind}, "source", kind),
                                                        {source: kind})));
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
  const views = [["all windows", "/cockpit"]];
  for (const w of state.windows ?? []) views.push([w.title || "window " + w.index, "/cockpit?window=" + w.index]);
  for (const g of state.layout) views.push([g.module, "/cockpit?gauges=" + encodeURIComponent(g.module)]);
  const links = views.map(([text, href]) => Object.assign(document.createElement("a"), {textContent: text, href}));
  section("View", ...links);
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

export function showChoices(drawer, state) {
  for (const b of drawer.querySelectorAll("[data-source]")) b.classList.toggle("on", b.dataset.source === state.source.kind);
  for (const b of drawer.querySelectorAll("[data-light]")) b.classList.toggle("on", b.dataset.light === state.light);
}
