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

// Items in `columns` x rows equal cells, each as large as its cell allows.
function grid(items, screen, columns, gap) {
  const rows = Math.ceil(items.length / columns);
  const cell = {width: (screen.width - gap * (columns - 1)) / columns, height: (screen.height - gap * (rows - 1)) / rows};
  const boxes = items.map((item, i) => {
    const scale = Math.max(0, Math.min(cell.width / item.width, cell.height / item.height));
    const width = item.width * scale, height = item.height * scale;
    const column = i % columns, row = Math.floor(i / columns);
    return {left: column * (cell.width + gap) + (cell.width - width) / 2,
            top: row * (cell.height + gap) + (cell.height - height) / 2, width, height};
  });
  const area = boxes.reduce((s, b) => s + b.width * b.height, 0);
  return {columns, rows, area, boxes: centred(boxes, screen, screen.width, screen.height)};
}

// The grid that gives the items the most screen between them.
export function bestGrid(items, screen, gap = 0) {
  let best = null;
  for (let columns = 1; columns <= items.length; ++columns) {
    const candidate = grid(items, screen, columns, gap);
    if (best === null || candidate.area > best.area + 1e-6) best = candidate;
  }
  return best;
}
