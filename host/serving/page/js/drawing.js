// The pictures from the server onto the page's canvases. A frame holds the
// changed rectangles of one tile, packed side by side in one PNG;
// frames are drawn strictly in order, so an older one never lands over a
// newer one, and each drawn frame is answered with "drawn".
//
// Each canvas shows a tile: a region of the panel picture. Once the server
// has accepted the page's view it draws each tile at the canvas's own pixels;
// until then the frames are the whole picture at 1x, kept in a store and
// scaled onto the tiles.

const kMaxPixels = 4096;

// {tile, rects: [{x, y, w, h, sx, sy}], png}: a rectangle at (x, y) of the
// tile, w by h, whose pixels are at (sx, sy) of the PNG.
export function parseFrame(buffer) {
  const view = new DataView(buffer);
  const fault = () => new Error("a frame of " + buffer.byteLength + " bytes whose lengths do not add up");
  if (buffer.byteLength < 4) throw fault();
  const count = view.getUint16(2, true), lengthAt = 4 + 12 * count;
  if (count === 0 || lengthAt + 4 > buffer.byteLength) throw fault();
  const length = view.getUint32(lengthAt, true);
  if (lengthAt + 4 + length !== buffer.byteLength) throw fault();
  const rects = [];
  for (let at = 4; at < lengthAt; at += 12) {
    const [x, y, w, h, sx, sy] = [0, 2, 4, 6, 8, 10].map(offset => view.getUint16(at + offset, true));
    rects.push({x, y, w, h, sx, sy});
  }
  return {tile: view.getUint16(0, true), rects, png: new Blob([new Uint8Array(buffer, lengthAt + 4, length)], {type: "image/png"})};
}

// Draws a frame's rectangles from its decoded picture onto a 2D context.
export function paste(context, frame, bitmap) {
  for (const r of frame.rects) context.drawImage(bitmap, r.sx, r.sy, r.w, r.h, r.x, r.y, r.w, r.h);
}

// The canvas pixels for a CSS box at this screen's pixel ratio.
export function pixelSize(box, ratio) {
  const fit = v => Math.max(1, Math.min(kMaxPixels, Math.round(v * ratio)));
  return {pixel_width: fit(box.width), pixel_height: fit(box.height)};
}

export class TileView {
  constructor(container) {
    this.container = container;
    this.tiles = [];          // {region: {x, y, width, height}, box (CSS), canvas}
    this.store = document.createElement("canvas");  // the whole picture at 1x
    this.sharp = false;       // the server draws our tiles at their pixels
    this.tiling = false;      // this server draws views: a new one is awaited, not guessed at
    this.queue = Promise.resolve();
    this.frames = 0;          // frames drawn, for a watcher to see them come
  }

  // Regions of the picture, the CSS boxes they are shown in and what they are called.
  setTiles(tiles, ratio) {
    for (const t of this.tiles) t.canvas.remove();
    this.sharp = false;
    this.tiles = tiles.map(({region, box, label}) => {
      const canvas = document.createElement("canvas");
      canvas.className = "tile";
      canvas.setAttribute("role", "img");
      canvas.setAttribute("aria-label", label);
      Object.assign(canvas.style, {left: box.left + "px", top: box.top + "px", width: box.width + "px", height: box.height + "px"});
      const size = pixelSize(box, ratio);
      canvas.width = size.pixel_width;
      canvas.height = size.pixel_height;
      this.container.appendChild(canvas);
      return {region, box, canvas, ...size};
    });
    for (const t of this.tiles) this.blit(t, t.region);
  }

  viewMessage() {
    return {view: {tiles: this.tiles.map(t => ({x: t.region.x, y: t.region.y, width: t.region.width,
                                                height: t.region.height, pixel_width: t.pixel_width,
                                                pixel_height: t.pixel_height}))}};
  }

  // Whether a view the server sent is over the regions we asked for; one
  // that is not comes after the panel was replaced under the page.
  asked(view) {
    return Array.isArray(view.tiles) && view.tiles.length === this.tiles.length &&
           view.tiles.every((t, i) => ["x", "y", "width", "height"].every(k => t[k] === this.tiles[i].region[k]));
  }

  // The server's answer to our view: from now on it draws each tile itself.
  accepted(view) {
    if (!Array.isArray(view.tiles) || view.tiles.length !== this.tiles.length) return;
    view.tiles.forEach((accepted, i) => {
      const canvas = this.tiles[i].canvas;
      canvas.width = accepted.pixel_width;
      canvas.height = accepted.pixel_height;
    });
    this.sharp = this.tiling = true;
  }

  // After a reconnect the server has forgotten our view, and until it takes
  // it again it sends the whole picture at 1x.
  reset() { this.sharp = this.tiling = false; }

  // Draws a frame in order; `done` is called after it is on the canvases.
  draw(buffer, done) {
    this.queue = this.queue.then(async () => {
      const frame = parseFrame(buffer);
      const bitmap = await createImageBitmap(frame.png);
      // Between a new view and its answer the rectangles are the old view's.
      if (this.sharp) this.drawTile(frame, bitmap);
      else if (!this.tiling) this.drawWhole(frame, bitmap);
      bitmap.close();
      ++this.frames;
      done?.();
    }).catch(error => console.warn("cannot draw a frame:", error));
  }

  drawTile(frame, bitmap) {
    const tile = this.tiles[frame.tile];
    if (tile) paste(tile.canvas.getContext("2d"), frame, bitmap);
  }

  drawWhole(frame, bitmap) {
    const first = frame.rects[0];
    if (frame.rects.length === 1 && first.x === 0 && first.y === 0 &&
        (this.store.width !== first.w || this.store.height !== first.h)) {
      this.store.width = first.w;
      this.store.height = first.h;
    }
    paste(this.store.getContext("2d"), frame, bitmap);
    for (const r of frame.rects)
      for (const t of this.tiles) this.blit(t, {x: r.x - 1, y: r.y - 1, width: r.w + 2, height: r.h + 2});
  }

  // Scales the part of the store within `rect` onto the tile.
  blit(tile, rect) {
    const region = tile.region;
    const left = Math.max(rect.x, region.x), top = Math.max(rect.y, region.y);
    const right = Math.min(rect.x + rect.width, region.x + region.width, this.store.width);
    const bottom = Math.min(rect.y + rect.height, region.y + region.height, this.store.height);
    if (right <= left || bottom <= top) return;
    const sx = tile.canvas.width / region.width, sy = tile.canvas.height / region.height;
    const context = tile.canvas.getContext("2d");
    context.imageSmoothingQuality = "high";
    context.drawImage(this.store, left, top, right - left, bottom - top, (left - region.x) * sx, (top - region.y) * sy,
                      (right - left) * sx, (bottom - top) * sy);
  }

  // The tile under a client point and the picture pixel there.
  pictureAt(clientX, clientY) {
    for (const tile of this.tiles) {
      const box = tile.canvas.getBoundingClientRect();
      if (clientX < box.left || clientY < box.top || clientX >= box.right || clientY >= box.bottom) continue;
      return {tile, x: tile.region.x + (clientX - box.left) * tile.region.width / box.width,
              y: tile.region.y + (clientY - box.top) * tile.region.height / box.height,
              cssPerPixel: box.width / tile.region.width};
    }
    return null;
  }
}
