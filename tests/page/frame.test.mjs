// Frames in both layouts the page meets: a tile's rectangles (u16 tile,
// u16 count) from a server that draws the page's view, and the whole
// picture's (u32 count) from one that does not.
import assert from "node:assert/strict";
import {describe, it} from "node:test";

import {parseFrame, pixelSize} from "../../host/serving/page/js/drawing.js";

// A frame of `rects` ({x, y, w, h, bytes}) after `head` (the bytes before them).
function frame(head, rects) {
  const parts = [Uint8Array.from(head)];
  for (const r of rects) {
    const fields = new DataView(new ArrayBuffer(12));
    [r.x, r.y, r.w, r.h].forEach((v, i) => fields.setUint16(2 * i, v, true));
    fields.setUint32(8, r.bytes.length, true);
    parts.push(new Uint8Array(fields.buffer), Uint8Array.from(r.bytes));
  }
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out.buffer;
}

const one = {x: 0, y: 0, w: 1432, h: 640, bytes: [1, 2, 3]};
const two = {x: 64, y: 32, w: 16, h: 8, bytes: [4, 5]};

describe("a frame", () => {
  it("is read in either layout, with its tile when it has one", async () => {
    const cases = [
      {what: "tile 0, two rects", buffer: frame([0, 0, 2, 0], [one, two]), tile: 0, rects: [one, two]},
      {what: "tile 3, one rect", buffer: frame([3, 0, 1, 0], [two]), tile: 3, rects: [two]},
      {what: "whole picture, one rect", buffer: frame([1, 0, 0, 0], [one]), tile: null, rects: [one]},
      {what: "whole picture, two rects", buffer: frame([2, 0, 0, 0], [one, two]), tile: null, rects: [one, two]},
    ];
    for (const {what, buffer, tile, rects} of cases) {
      const parsed = parseFrame(buffer);
      assert.equal(parsed.tile, tile, what);
      assert.deepEqual(parsed.rects.map(r => [r.x, r.y, r.w, r.h]), rects.map(r => [r.x, r.y, r.w, r.h]), what);
      for (const [i, r] of parsed.rects.entries())
        assert.deepEqual([...new Uint8Array(await r.png.arrayBuffer())], rects[i].bytes, what);
    }
  });

  it("is refused when its lengths do not add up", () => {
    const whole = frame([1, 0, 0, 0], [one]);
    assert.throws(() => parseFrame(whole.slice(0, whole.byteLength - 1)), /neither layout/);
    assert.throws(() => parseFrame(frame([0, 0, 2, 0], [one])), /neither layout/);
    assert.throws(() => parseFrame(new ArrayBuffer(4)), /neither layout/);
  });
});

describe("a tile's pixels", () => {
  it("are its CSS size times the pixel ratio, at most 4096", () => {
    assert.deepEqual(pixelSize({width: 768, height: 343.3}, 2), {pixel_width: 1536, pixel_height: 687});
    assert.deepEqual(pixelSize({width: 1920, height: 1080}, 3), {pixel_width: 4096, pixel_height: 3240});
    assert.deepEqual(pixelSize({width: 0.1, height: 0}, 1), {pixel_width: 1, pixel_height: 1});
  });
});
