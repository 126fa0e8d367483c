// A finger on the panel: it is wider than the areas it aims at, so a touch
// that lands beside every area is taken as meant for the nearest one within
// reach, and a knob is turned by dragging up or down over it. Pure
// arithmetic on the areas the server lists, in picture pixels.

export const kReachCss = 24;    // CSS px a touch may miss an area by
export const kStepCss = 16;     // CSS px of drag for each step of a knob

function distance(area, point) {
  const dx = Math.max(area.x - point.x, 0, point.x - (area.x + area.width));
  const dy = Math.max(area.y - point.y, 0, point.y - (area.y + area.height));
  return Math.hypot(dx, dy);
}

// The area under `point`, else the nearest within `reach` (picture pixels),
// and the point inside it to act at; null when none is in reach.
export function nearestArea(areas, point, reach) {
  // Boxes are half-open: the last column and row belong to the neighbour.
  const holds = a => point.x >= a.x && point.y >= a.y && point.x < a.x + a.width && point.y < a.y + a.height;
  let best = null, bestDistance = Infinity;
  for (const area of areas) {
    const d = holds(area) ? -1 : distance(area, point);
    if (d < bestDistance || (d === -1 && area.width * area.height < best.width * best.height)) {
      best = area;
      bestDistance = d;
    }
  }
  if (best === null || bestDistance > reach) return null;
  // Areas lie on fractional picture pixels (a gauge is scaled); the point
  // acted at is a whole pixel a pixel inside the edge, where the server's own
  // rounding cannot put it in the neighbour.
  const inside = (v, from, size) => {
    const low = Math.ceil(from) + 1, high = Math.ceil(from + size) - 2;
    return low > high ? Math.floor(from + size / 2) : Math.min(Math.max(Math.floor(v), low), high);
  };
  return {area: best, x: inside(point.x, best.x, best.width), y: inside(point.y, best.y, best.height)};
}

// A knob's two halves: the area touched and the nearest of the same gauge
// with the other arrow; null for an area that is no knob half.
export function knobHalves(areas, area) {
  if (area.cursor !== "up" && area.cursor !== "down") return null;
  const other = area.cursor === "up" ? "down" : "up";
  const centre = a => ({x: a.x + a.width / 2, y: a.y + a.height / 2});
  let partner = null, best = Infinity;
  for (const a of areas) {
    if (a.module !== area.module || a.cursor !== other) continue;
    const d = distance(a, centre(area));
    if (d < best) { best = d; partner = a; }
  }
  if (partner === null) return null;
  return area.cursor === "up" ? {up: area, down: partner} : {up: partner, down: area};
}

// Whole steps a drag from `startY` to `y` (CSS px) has turned: up positive.
export function knobSteps(startY, y, step = kStepCss) {
  return Math.trunc((startY - y) / step);
}
