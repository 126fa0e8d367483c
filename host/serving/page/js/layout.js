// Where the cockpit's pictures go on the screen: the panel's windows side by
// side or stacked at one scale, whichever shows them larger; single gauges in
// the grid of equal cells that shows them largest. Boxes are in CSS pixels,
// centred on the screen. Pure arithmetic, tested without a browser.

function centred(boxes, screen, width, height) {
  const left = (screen.width - width) / 2, top = (screen.height - height) / 2;
  return boxes.map(b => ({left: left + b.left, top: top + b.top, width: b.width, height: b.height}));
}

// Items ({width, height}) in one row or one column at a common scale.
export function lineUp(items, screen, gap = 0) {
  const spare = gap * (items.length - 1);
  const rowScale = Math.min((screen.width - spare) / items.reduce((s, i) => s + i.width, 0),
                            screen.height / Math.max(...items.map(i => i.height)));
  const columnScale = Math.min(screen.width / Math.max(...items.map(i => i.width)),
                               (screen.height - spare) / items.reduce((s, i) => s + i.height, 0));
  const row = rowScale >= columnScale, scale = Math.max(0, row ? rowScale : columnScale);
  let at = 0;
  const boxes = items.map(item => {
    const box = {left: row ? at : 0, top: row ? 0 : at, width: item.width * scale, height: item.height * scale};
    at += (row ? box.width : box.height) + gap;
    return box;
  });
  const width = row ? at - gap : Math.max(...boxes.map(b => b.width));
  const height = row ? Math.max(...boxes.map(b => b.height)) : at - gap;
  // Narrower pictures are centred across the column (or down the row).
  for (const b of boxes) row ? b.top = (height - b.height) / 2 : b.left = (width - b.width) / 2;
  return {row, scale, boxes: centred(boxes, screen, width, height)};
}

// Items in `columns` x rows equal cells, each as large as its cell allows,
// at most `maxScale` times its size.
function grid(items, screen, columns, gap, maxScale) {
  const rows = Math.ceil(items.length / columns);
  const cell = {width: (screen.width - gap * (columns - 1)) / columns, height: (screen.height - gap * (rows - 1)) / rows};
  const boxes = items.map((item, i) => {
    const scale = Math.max(0, Math.min(cell.width / item.width, cell.height / item.height, maxScale));
    const width = item.width * scale, height = item.height * scale;
    const column = i % columns, row = Math.floor(i / columns);
    return {left: column * (cell.width + gap) + (cell.width - width) / 2,
            top: row * (cell.height + gap) + (cell.height - height) / 2, width, height};
  });
  const area = boxes.reduce((s, b) => s + b.width * b.height, 0);
  return {columns, rows, area, boxes: centred(boxes, screen, screen.width, screen.height)};
}

// The grid that gives the items the most screen between them.
export function bestGrid(items, screen, gap = 0, maxScale = Infinity) {
  let best = null;
  for (let columns = 1; columns <= items.length; ++columns) {
    const candidate = grid(items, screen, columns, gap, maxScale);
    if (best === null || candidate.area > best.area + 1e-6) best = candidate;
  }
  return best;
}

// Whether a tall screen is better given to the gauges one by one: the panel
// lined up across it would fill less than half its height.
export function gaugesSuit(items, screen, gap = 0) {
  if (screen.height <= screen.width) return false;
  const {boxes} = lineUp(items, screen, gap);
  const top = Math.min(...boxes.map(b => b.top)), bottom = Math.max(...boxes.map(b => b.top + b.height));
  return bottom - top < screen.height / 2;
}

// What the pilot calls each gauge of the state's layout: its gauge name, and
// where two share one, the window's title after it, or where that does not
// tell them apart either, the module's name.
export function gaugeLabels(state) {
  const windowOf = g => (state.windows ?? []).find(w => g.x >= w.x && g.x < w.x + w.width);
  const names = state.layout.map(g => g.name?.trim() || g.module);
  const inWindows = names.map((name, i) => clashes(names, name) && windowOf(state.layout[i])?.title
                                           ? `${name} · ${windowOf(state.layout[i]).title}` : name);
  return inWindows.map((label, i) => clashes(inWindows, label) ? `${names[i]} · ${state.layout[i].module}` : label);
}

function clashes(labels, label) {
  return labels.filter(l => l === label).length > 1;
}

// The cockpit's tiles: the parts of the picture to show, each with what it
// is called and its CSS box on `screen`, and which view they make:
//   "named"   the gauges the address names (?gauges=, by module)
//   "window"  the window the address names (?window=N)
//   "gauges"  every gauge, where the pilot chose so or the screen suits it
//   "panel"   every window lined up (also for an address naming none there is)
// `address` is the page's URLSearchParams; `chosen` the pilot's "panel" or
// "gauges", or null to let the screen decide. A gauge is shown at most
// `maxScale` CSS pixels per picture pixel: as large as the server draws it
// sharp.
export function arrange(state, address, chosen, screen, gap = 0, maxScale = Infinity) {
  const box = (r, label, title) => ({region: {x: Math.floor(r.x), y: Math.floor(r.y), width: Math.ceil(r.width),
                                              height: Math.ceil(r.height)}, label, title});
  const labels = gaugeLabels(state);
  const gauges = state.layout.map((g, i) => box(g.drawn ?? g, labels[i], g.module));
  const windows = (state.windows ?? []).map(w => box(w, w.title || `window ${w.index}`));
  const panel = windows.length > 0 ? windows : [box({x: 0, y: 0, width: state.width, height: state.height}, "panel")];
  const place = (view, tiles, grid) => {
    const regions = tiles.map(t => t.region);
    const placed = grid ? bestGrid(regions, screen, gap, maxScale) : lineUp(regions, screen, gap);
    return {view, tiles: tiles.map((t, i) => ({...t, box: placed.boxes[i]}))};
  };
  const named = (address.get("gauges") ?? "").split(",").map(s => s.trim().toLowerCase()).filter(Boolean);
  const picked = named.map(n => gauges.find(g => g.title.toLowerCase() === n)).filter(Boolean);
  if (picked.length > 0) return place("named", picked, true);
  const one = (state.windows ?? []).findIndex(w => String(w.index) === address.get("window"));
  if (one >= 0) return place("window", [windows[one]], false);
  const view = chosen ?? (gaugesSuit(panel.map(t => t.region), screen, gap) ? "gauges" : "panel");
  return view === "gauges" && gauges.length > 0 ? place("gauges", gauges, true) : place("panel", panel, false);
}
