// The panel editor's page: the live panel's picture with every gauge outlined
// over it, dragged, resized, nudged, added and removed; each step goes to
// the server as the whole layout (PUT /api/panel) and into the undo history.
import { History, dragBox, hitBox, nudge, resized, snapMove, HANDLE } from './edit_logic.js';

const $ = (id) => document.getElementById(id);
const stage = $('stage'), picture = $('picture'), status = $('status');
let layout = null, history = null, selected = null, drag = null;
const json = { 'Content-Type': 'application/json' };

function say(text, bad = false) {
  status.textContent = text;
  status.className = bad ? 'bad' : '';
}

// Panel units per screen pixel of the picture as shown.
const scale = () => (picture.naturalWidth ? picture.naturalWidth / picture.clientWidth : 1);

function boxesOf(l) {
  const boxes = [];
  l.windows.forEach((w, wi) => {
    if (!w.visible) return;
    w.gauges.forEach((g, gi) => boxes.push({ wi, gi, left: w.left, g }));
  });
  return boxes;
}

function refreshPicture() { picture.src = '/api/panel.png?t=' + Date.now(); }

function draw(guides = []) {
  for (const old of stage.querySelectorAll('.gauge, .guide')) old.remove();
  const s = scale();
  for (const { wi, gi, left, g } of boxesOf(layout)) {
    const box = document.createElement('div');
    box.className = 'gauge' + (selected && selected.wi === wi && selected.gi === gi ? ' selected' : '');
    Object.assign(box.style, { left: (left + g.x) / s + 'px', top: g.y / s + 'px',
      width: g.width / s + 'px', height: g.height / s + 'px' });
    box.dataset.wi = wi;
    box.dataset.gi = gi;
    const label = document.createElement('span');
    label.textContent = g.module + '!' + g.gauge;
    box.append(label);
    for (const [cx, cy] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
      const corner = document.createElement('div');
      corner.className = 'corner';
      Object.assign(corner.style, { left: `calc(${cx * 100}% - 6px)`, top: `calc(${cy * 100}% - 6px)` });
      box.append(corner);
    }
    stage.append(box);
  }
  for (const guide of guides) {
    const line = document.createElement('div');
    line.className = 'guide';
    const w = layout.windows[selected.wi];
    if ('x' in guide) Object.assign(line.style, { left: (w.left + guide.x) / s + 'px', top: 0, width: '1px', height: '100%' });
    else Object.assign(line.style, { top: guide.y / s + 'px', left: 0, height: '1px', width: '100%' });
    stage.append(line);
  }
  const w = layout.windows[$('window').value] ?? layout.windows[0];
  $('win-width').value = w.width;
  $('win-height').value = w.height;
  $('win-background').value = w.background;
  $('undo').disabled = !history.canUndo;
  $('redo').disabled = !history.canRedo;
}

function fillWindows() {
  const select = $('window'), was = select.value;
  select.replaceChildren(...layout.windows.map((w, i) => new Option(`${i}: ${w.title || 'window ' + i}`, i)));
  select.value = was && was < layout.windows.length ? was : 0;
}

// The layout the server now has: what it answered, or on a refusal the step
// before, with the reason shown.
// Only what the server reads is sent: request bodies are capped at 16 KiB.
function compact(l) {
  const pick = (o, keys) => Object.fromEntries(keys.map((k) => [k, o[k]]));
  return { windows: l.windows.map((w) => ({
    ...pick(w, ['title', 'ident', 'width', 'height', 'background', 'visible', 'position']),
    gauges: w.gauges.map((g) => pick(g, ['module', 'gauge', 'x', 'y', 'width', 'height', 'width_given', 'height_given'])),
  })) };
}

async function send(next, record = true) {
  const answer = await fetch('/api/panel', { method: 'PUT', headers: json, body: JSON.stringify(compact(next)) });
  if (!answer.ok) {
    say(await answer.text(), true);
    draw();
    return false;
  }
  layout = await answer.json();
  if (record) history.push(layout);
  say('applied');
  fillWindows();
  refreshPicture();
  draw();
  return true;
}

function othersOf(wi, gi) {
  return layout.windows[wi].gauges.filter((_, i) => i !== gi);
}

stage.addEventListener('pointerdown', (event) => {
  const target = event.target.closest('.gauge');
  if (!target) { selected = null; draw(); return; }
  const wi = Number(target.dataset.wi), gi = Number(target.dataset.gi);
  selected = { wi, gi };
  $('window').value = wi;
  const g = layout.windows[wi].gauges[gi], s = scale(), rect = stage.getBoundingClientRect();
  const px = (event.clientX - rect.left) * s - layout.windows[wi].left, py = (event.clientY - rect.top) * s;
  const part = hitBox(g, px, py, HANDLE * s) ?? 'move';
  drag = { wi, gi, part, start: { x: event.clientX, y: event.clientY }, box: { x: g.x, y: g.y, width: g.width, height: g.height } };
  stage.setPointerCapture(event.pointerId);
  event.preventDefault();
  draw();
});

stage.addEventListener('pointermove', (event) => {
  if (!drag) return;
  const s = scale();
  const dx = (event.clientX - drag.start.x) * s, dy = (event.clientY - drag.start.y) * s;
  let box = dragBox(drag.box, drag.part, dx, dy, event.shiftKey);
  let guides = [];
  if (drag.part === 'move' && $('snap').checked) ({ box, guides } = snapMove(box, othersOf(drag.wi, drag.gi)));
  const g = layout.windows[drag.wi].gauges[drag.gi];
  layout.windows[drag.wi].gauges[drag.gi] = drag.part === 'move' ? { ...g, x: box.x, y: box.y } : resized(g, box, event.shiftKey);
  draw(guides);
});

async function endDrag() {
  if (!drag) return;
  const moved = drag;
  drag = null;
  const g = layout.windows[moved.wi].gauges[moved.gi];
  if (g.x === moved.box.x && g.y === moved.box.y && g.width === moved.box.width && g.height === moved.box.height) return;
  if (!(await send(layout))) layout = history.current, draw();
}
stage.addEventListener('pointerup', endDrag);
stage.addEventListener('pointercancel', endDrag);

document.addEventListener('keydown', async (event) => {
  if (event.target.tagName === 'INPUT') return;
  if ((event.ctrlKey || event.metaKey) && event.key === 'z') return undoStep();
  if ((event.ctrlKey || event.metaKey) && event.key === 'y') return redoStep();
  if (!selected) return;
  if (event.key === 'Delete' || event.key === 'Backspace') return removeSelected();
  const g = layout.windows[selected.wi].gauges[selected.gi];
  const box = nudge(g, event.key, event.shiftKey);
  if (!box) return;
  event.preventDefault();
  layout.windows[selected.wi].gauges[selected.gi] = { ...g, x: box.x, y: box.y };
  if (!(await send(layout))) layout = history.current, draw();
});

async function undoStep() { if (history.canUndo && !(await send(history.undo(), false))) history.redo(); }
async function redoStep() { if (history.canRedo && !(await send(history.redo(), false))) history.undo(); }

async function removeSelected() {
  if (!selected) return;
  const next = structuredClone(layout);
  next.windows[selected.wi].gauges.splice(selected.gi, 1);
  selected = null;
  await send(next);
}

async function addGauge(gauge) {
  const wi = Number($('window').value) || 0;
  const next = structuredClone(layout);
  next.windows[wi].gauges.push({ module: gauge.module, gauge: gauge.gauge, x: 0, y: 0,
    width: gauge.width, height: gauge.height, width_given: false, height_given: false });
  if (await send(next)) selected = { wi, gi: next.windows[wi].gauges.length - 1 }, draw();
}

async function changeWindow() {
  const wi = Number($('window').value) || 0;
  const next = structuredClone(layout);
  if (selected && selected.wi !== wi) {  // the selected gauge moves to the chosen window
    const [g] = next.windows[selected.wi].gauges.splice(selected.gi, 1);
    next.windows[wi].gauges.push(g);
    selected = { wi, gi: next.windows[wi].gauges.length - 1 };
    return send(next);
  }
  draw();
}

async function editWindow() {
  const wi = Number($('window').value) || 0;
  const next = structuredClone(layout);
  Object.assign(next.windows[wi], { width: Number($('win-width').value), height: Number($('win-height').value),
    background: $('win-background').value });
  await send(next);
}

async function save(as) {
  const answer = await fetch('/api/panel/save', { method: 'POST', headers: json, body: JSON.stringify(as ? { as } : {}) });
  say(answer.ok ? 'saved ' + (await answer.json()).saved : await answer.text(), !answer.ok);
}

async function start() {
  layout = await (await fetch('/api/panel')).json();
  history = new History(layout);
  fillWindows();
  $('undo').onclick = undoStep;
  $('redo').onclick = redoStep;
  $('remove').onclick = removeSelected;
  $('window').onchange = changeWindow;
  for (const id of ['win-width', 'win-height', 'win-background']) $(id).onchange = editWindow;
  $('save').onclick = () => save(null);
  $('save-as').onclick = () => save($('save-name').value);
  const { gauges } = await (await fetch('/api/gauges')).json();
  $('gauges').replaceChildren(...gauges.map((gauge) => {
    const figure = document.createElement('figure');
    const img = new Image();
    img.src = gauge.thumbnail;
    img.alt = gauge.gauge;
    const caption = document.createElement('figcaption');
    caption.textContent = `${gauge.module}!${gauge.gauge}`;
    figure.append(img, caption);
    figure.title = 'add to the chosen window';
    figure.onclick = () => addGauge(gauge);
    return figure;
  }));
  picture.onload = () => draw();
  refreshPicture();
  setInterval(() => { if (!drag) refreshPicture(); }, 1000);
  document.body.dataset.ready = '1';
}
start();
