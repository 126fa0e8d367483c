// The bench page (/): the whole panel picture at 1x beside the developer's
// controls: source and timeline, light, every variable the panel reads (in
// the pilot's units, the raw variable in the tooltip) and the event log.

import {Connection, post} from "./connection.js";
import {parseFrame, paste} from "./drawing.js";
import {attachPointer, tooltip} from "./input.js";
import {reloadText} from "./reloads.js";
import {simulatorText} from "./simulator.js";

const kSliderMs = 100;      // a dragged slider sends at most this often
const kPollMs = 500;

const canvas = document.getElementById("panel");
const context = canvas.getContext("2d");
const status = document.getElementById("status");
let state = null;
let refusal = null;         // the reason a value was refused, shown until the next edit

// Frames are drawn strictly in order, so an older rectangle never lands over
// a newer one. Each drawn frame is answered with "drawn".
let drawing = Promise.resolve();
function drawFrame(buffer) {
  drawing = drawing.then(async () => {
    const frame = parseFrame(buffer);
    if (frame.tile !== 0) return;
    const bitmap = await createImageBitmap(frame.png);
    const first = frame.rects[0];
    if (frame.rects.length === 1 && first.x === 0 && first.y === 0 && (canvas.width !== first.w || canvas.height !== first.h)) {
      canvas.width = first.w;
      canvas.height = first.h;
    }
    paste(context, frame, bitmap);
    bitmap.close();
    connection.send("drawn");
  }).catch(error => { status.textContent = "cannot draw a frame: " + error; });
}

function logEvents(events) {
  const log = document.getElementById("log");
  for (const e of events) {
    const line = document.createElement("div");
    line.textContent = "#" + e.number + " frame " + e.frame + " " +
                       (e.reload ? reloadText(e) : e.module + " 0x" + e.event.toString(16) + " = " + e.value + (e.text ? "  " + e.text : ""));
    line.classList.toggle("failed", e.reload?.ok === false);
    log.appendChild(line);
  }
  log.scrollTop = log.scrollHeight;
}

const connection = new Connection({
  open() { document.body.classList.remove("lost"); },
  frame: drawFrame,
  text(message) {
    if (message.events) logEvents(message.events);
    if (message.hover) pointer.hover(message.hover);
    if (message.tick) showClimb(message.tick.climb_ms);
    if (message.error) { pointer.lost(); status.textContent = message.error; }
  },
  lost() { pointer.lost(); document.body.classList.add("lost"); status.textContent = "no connection to the server: reconnecting"; },
});

const pointer = attachPointer({
  surface: {
    element: canvas,
    pictureAt(clientX, clientY) {
      const box = canvas.getBoundingClientRect();
      if (clientX < box.left || clientY < box.top || clientX >= box.right || clientY >= box.bottom) return null;
      return {x: (clientX - box.left) * canvas.width / box.width, y: (clientY - box.top) * canvas.height / box.height,
              cssPerPixel: box.width / canvas.width};
    },
  },
  send: message => connection.send(message),
  areas: () => state?.areas ?? [],
  tip: tooltip(document.getElementById("tip")),
});

function showClimb(climb) {
  document.getElementById("climb").textContent =
    Number.isFinite(climb) ? "averaged climb " + (climb >= 0 ? "+" : "") + climb.toFixed(1) + " m/s" : "";
}

// The step of a field in the pilot's units: a round power of ten.
function displayStep(input) {
  return 10 ** Math.floor(Math.log10(input.step * input.scale));
}

function throttle(action, ms) {
  let last = 0, timer = null;
  return () => {
    clearTimeout(timer);
    const wait = last + ms - performance.now();
    if (wait <= 0) { last = performance.now(); action(); } else timer = setTimeout(() => { last = performance.now(); action(); }, wait);
  };
}

// Sets a variable from a field; a refusal shows its reason until the next
// edit and the fields go back to the server's value.
async function setVariable(input, field) {
  refusal = null;
  const answer = await post("variables", {[input.id]: Number(field.value) / input.scale});
  if (!answer.ok) {
    refusal = answer.body;
    status.textContent = refusal;
    field.blur();
    showState();
  }
}

function buildInputs() {
  const inputs = document.getElementById("inputs");
  inputs.replaceChildren();
  for (const v of state.inputs) {
    if (!v.label) continue;
    const label = document.createElement("label");
    label.textContent = v.label + (v.display_unit ? " (" + v.display_unit + ") " : " ");
    label.title = "variable " + v.id + ": " + v.name + (v.unit ? ", in " + v.unit : "");
    const slider = document.createElement("input"), number = document.createElement("input");
    slider.type = "range";
    number.type = "number";
    const [low, high] = [v.min * v.scale, v.max * v.scale].sort((a, b) => a - b);
    for (const field of [slider, number])
      Object.assign(field, {min: low, max: high, step: displayStep(v), id: "v" + v.id + field.type});
    const sendSlider = throttle(() => setVariable(v, slider), kSliderMs);
    slider.addEventListener("input", () => { number.value = slider.value; sendSlider(); });
    slider.addEventListener("change", () => setVariable(v, slider));
    number.addEventListener("change", () => setVariable(v, number));
    label.append(slider, number);
    inputs.appendChild(label);
  }
  const sources = document.getElementById("sources");
  sources.replaceChildren();
  for (const kind of state.sources) {
    const button = document.createElement("button");
    button.textContent = kind;
    button.dataset.source = kind;
    button.onclick = () => choose("source", {source: kind}, "source", kind);
    sources.appendChild(button);
  }
}

// A button shows its new state at once; the server's next state confirms it.
async function choose(path, body, field, value) {
  for (const b of document.querySelectorAll(`[data-${field}]`)) b.classList.toggle("on", b.dataset[field] === value);
  const answer = await post(path, body);
  if (!answer.ok) status.textContent = answer.body;
}

function minutes(seconds) {
  const s = Math.floor(seconds);
  return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
}

function showState() {
  for (const v of state.inputs) {
    for (const type of ["range", "number"]) {
      const field = document.getElementById("v" + v.id + type);
      const value = state.variables[v.id] * v.scale;
      if (field && document.activeElement !== field) field.value = Number.isFinite(value) ? +value.toFixed(3) : "";
    }
  }
  for (const b of document.querySelectorAll("[data-source]")) b.classList.toggle("on", b.dataset.source === state.source.kind);
  for (const b of document.querySelectorAll("[data-light]")) b.classList.toggle("on", b.dataset.light === state.light);
  document.body.classList.toggle("dark", state.light !== "day");
  const source = state.source, timeline = source.length !== undefined;
  document.getElementById("timeline").style.display = timeline ? "block" : "none";
  if (timeline) {
    document.getElementById("play").textContent = source.playing ? "pause" : "play";
    const seek = document.getElementById("seek");
    seek.max = source.length;
    if (document.activeElement !== seek) seek.value = source.time;
    document.getElementById("time").textContent = minutes(source.time) + " of " + minutes(source.length);
    const speed = document.getElementById("speed");
    if (document.activeElement !== speed) speed.value = String(source.speed);
    document.getElementById("phase").textContent = source.phase;
  }
  document.getElementById("live").textContent = simulatorText(state.simulator);
  const reload = state.reloads?.at(-1);
  const shown = document.getElementById("reload");
  shown.textContent = reload ? reloadText(reload) : "";
  shown.classList.toggle("failed", reload?.reload.ok === false);
  if (refusal === null) status.textContent = "frame " + state.counters.frames;
}

async function poll() {
  try {
    const fresh = await (await fetch("/api/state", {cache: "no-store"})).json();
    const first = state === null;
    state = fresh;
    if (first) buildInputs();
    showState();
  } catch {
    status.textContent = "no connection to the server: retrying";
  } finally {
    setTimeout(poll, kPollMs);
  }
}

document.getElementById("play").onclick = () => {
  const playing = !state.source.playing;
  document.getElementById("play").textContent = playing ? "pause" : "play";
  post("source", {play: playing});
};
const seek = document.getElementById("seek");
const sendSeek = throttle(() => post("source", {seek: Number(seek.value)}), 250);
seek.oninput = sendSeek;
seek.onchange = () => post("source", {seek: Number(seek.value)});
document.getElementById("speed").onchange = e => post("source", {speed: Number(e.target.value)});
for (const b of document.querySelectorAll("[data-light]")) b.onclick = () => choose("light", {light: b.dataset.light}, "light", b.dataset.light);
for (const field of ["input", "focus"]) document.getElementById("inputs").addEventListener(field, () => { refusal = null; });
connection.start();
poll();
