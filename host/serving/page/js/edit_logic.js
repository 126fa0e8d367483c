// The panel editor's arithmetic, apart from the page so that Node can test
// it: which part of a gauge's box a point is on, moving and resizing a box,
// snapping it to the grid and to the other gauges' edges and centres, and the
// undo history of whole layouts. Boxes are {x, y, width, height} in panel
// units (a window's size_mm space), which are the pixels of the panel picture.

export const HANDLE = 12;  // how near a corner, in screen pixels, grabs it
export const LIMIT = 100000;  // the largest position or size the host takes

// 'nw', 'ne', 'sw', 'se' for a corner, 'move' inside the box, null outside.
// `px`, `py` and `handle` are in the same units as the box.
export function hitBox(box, px, py, handle = HANDLE) {
  const near = (a, b) => Math.abs(a - b) <= handle;
  const inside = px >= box.x - handle && px <= box.x + box.width + handle &&
                 py >= box.y - handle && py <= box.y + box.height + handle;
  if (!inside) return null;
  const west = near(px, box.x), east = near(px, box.x + box.width);
  const north = near(py, box.y), south = near(py, box.y + box.height);
  if (north && west) return 'nw';
  if (north && east) return 'ne';
  if (south && west) return 'sw';
  if (south && east) return 'se';
  return px >= box.x && px <= box.x + box.width && py >= box.y && py <= box.y + box.height ? 'move' : null;
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// The box dragged by (dx, dy) at `part`: moved, or resized at that corner with
// the opposite corner fixed. Unless `free`, a resize keeps the proportions,
// following the larger of the two moves. Sizes stay at least one unit.
export function dragBox(box, part, dx, dy, free = false) {
  if (part === 'move') return { ...box, x: Math.round(box.x + dx), y: Math.round(box.y + dy) };
  const sx = part.includes('w') ? -1 : 1, sy = part.includes('n') ? -1 : 1;
  let width = box.width + sx * dx, height = box.height + sy * dy;
  if (!free) {
    const scale = Math.max(width / box.width, height / box.height);
    width = box.width * scale;
    height = box.height * scale;
  }
  width = clamp(Math.round(width), 1, LIMIT);
  height = clamp(Math.round(height), 1, LIMIT);
  const x = sx < 0 ? box.x + box.width - width : box.x;
  const y = sy < 0 ? box.y + box.height - height : box.y;
  return { x, y, width, height };
}

// The nearest of `targets` to any of `values` within `reach`: the shift that
// brings it there and the line it lands on, or none.
function nearest(values, targets, reach) {
  let best = null;
  for (const value of values)
    for (const target of targets) {
      const shift = target - value;
      if (Math.abs(shift) <= reach && (best === null || Math.abs(shift) < Math.abs(best.shift)))
        best = { shift, line: target };
    }
  return best;
}

// A moved box snapped: each axis to the nearest edge or centre of `others`
// within `reach`, else to the grid. Returns the box and the guide lines
// ({x} or {y}) it snapped to, for the page to draw.
export function snapMove(box, others, grid = 5, reach = 6) {
  const xs = others.flatMap((o) => [o.x, o.x + o.width / 2, o.x + o.width]);
  const ys = others.flatMap((o) => [o.y, o.y + o.height / 2, o.y + o.height]);
  const guides = [];
  const axis = (start, size, targets, key) => {
    const hit = nearest([start, start + size / 2, start + size], targets, reach);
    if (hit) {
      guides.push({ [key]: hit.line });
      return Math.round(start + hit.shift);
    }
    return grid > 1 ? Math.round(start / grid) * grid : Math.round(start);
  };
  const x = axis(box.x, box.width, xs, 'x');
  const y = axis(box.y, box.height, ys, 'y');
  return { box: { ...box, x, y }, guides };
}

// One step of the arrow keys: a unit, or ten with Shift.
export function nudge(box, key, big = false) {
  const step = big ? 10 : 1;
  const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
  const move = moves[key];
  if (!move) return null;
  return { ...box, x: clamp(box.x + move[0], -LIMIT, LIMIT), y: clamp(box.y + move[1], -LIMIT, LIMIT) };
}

// Whole layouts, each step kept: undo goes back one, redo forward again, and
// a new step after an undo drops the steps that were undone.
export class History {
  constructor(first, depth = 200) {
    this.steps = [structuredClone(first)];
    this.at = 0;
    this.depth = depth;
  }
  get current() { return structuredClone(this.steps[this.at]); }
  get canUndo() { return this.at > 0; }
  get canRedo() { return this.at < this.steps.length - 1; }
  push(layout) {
    this.steps.splice(this.at + 1);
    this.steps.push(structuredClone(layout));
    if (this.steps.length > this.depth) this.steps.shift();
    this.at = this.steps.length - 1;
  }
  undo() { if (this.canUndo) this.at -= 1; return this.current; }
  redo() { if (this.canRedo) this.at += 1; return this.current; }
  // The step the server refused is forgotten, as if never taken.
  drop() { if (this.canUndo) { this.steps.splice(this.at); this.at -= 1; } return this.current; }
}

// A gauge as the server sends it, with its size written into the layout once
// it is resized: width alone keeps the face's proportions, both when free.
export function resized(gauge, box, free) {
  const keepsShape = !free && !gauge.height_given;
  return { ...gauge, ...box, width_given: true, height_given: gauge.height_given || !keepsShape };
}
