// A frame as the server packs it: u16 tile, u16 count, each rectangle's x, y,
// width and height in the tile and x, y in the picture (u16), then one PNG
// (u32 length) holding the rectangles.
import assert from "node:assert/strict";
import {describe, it} from "node:test";

import {parseFrame, paste, pixelSize} from "../../host/serving/page/js/drawing.js";

// The bytes of a frame of `rects` ({x, y, w, h, sx, sy}) for `tile`, with `png`.
function frame(tile, rects, png) {
  const head = new DataView(new ArrayBuffer(4 + 12 * rects.length + 4));
  head.setUint16(0, tile, true);
  head.setUint16(2, rects.length, true);
  rects.forEach((r, i) => [r.x, r.y, r.w, r.h, r.sx, r.sy].forEach((v, j) => head.setUint16(4 + 12 * i + 2 * j, v, true)));
  head.setUint32(4 + 12 * rects.length, png.length, true);
  const out = new Uint8Array(head.byteLength + png.length);
  out.set(new Uint8Array(head.buffer));
  out.set(png, head.byteLength);
  return out.buffer;
}

const whole = {x: 0, y: 0, w: 1432, h: 640, sx: 0, sy: 0};
const needle = {x: 64, y: 32, w: 16, h: 8, sx: 40, sy: 0};
const knob = {x: 300, y: 200, w: 40, h: 24, sx: 0, sy: 0};

describe("a frame", () => {
  it("gives its tile, its rectangles with their places in the picture, and the picture", async () => {
    const cases = [
      {what: "whole picture", tile: 0, rects: [whole]},
      {what: "two rectangles", tile: 3, rects: [needle, knob]},
    ];
    for (const {what, tile, rects} of cases) {
      const parsed = parseFrame(frame(tile, rects, Uint8Array.of(7, 8, 9)));
      assert.equal(parsed.tile, tile, what);
      assert.deepEqual(parsed.rects, rects, what);
      assert.deepEqual([...new Uint8Array(await parsed.png.arrayBuffer())], [7, 8, 9], what);
    }
  });

  it("is refused when its lengths do not add up", () => {
    const good = frame(0, [needle, knob], Uint8Array.of(1, 2, 3));
    const longer = new Uint8Array(good.byteLength + 1);
    longer.set(new Uint8Array(good));
    const cases = [
      {what: "cut short", buffer: good.slice(0, good.byteLength - 1)},
      {what: "a byte too many", buffer: longer.buffer},
      {what: "no rectangles", buffer: frame(0, [], Uint8Array.of(1))},
      {what: "only a header", buffer: new ArrayBuffer(4)},
      {what: "shorter than a header", buffer: new ArrayBuffer(3)},
    ];
    for (const {what, buffer} of cases) assert.throws(() => parseFrame(buffer), /do not add up/, what);
  });

  it("is pasted rectangle by rectangle from its places in the picture", () => {
    const calls = [];
    const context = {drawImage: (...args) => calls.push(args.slice(1))};
    const bitmap = {};
    paste(context, parseFrame(frame(0, [needle, knob], Uint8Array.of(0))), bitmap);
    assert.deepEqual(calls, [[40, 0, 16, 8, 64, 32, 16, 8], [0, 0, 40, 24, 300, 200, 40, 24]]);
  });
});

describe("a tile's pixels", () => {
  it("are its CSS size times the pixel ratio, at most 4096", () => {
    assert.deepEqual(pixelSize({width: 768, height: 343.3}, 2), {pixel_width: 1536, pixel_height: 687});
    assert.deepEqual(pixelSize({width: 1920, height: 1080}, 3), {pixel_width: 4096, pixel_height: 3240});
    assert.deepEqual(pixelSize({width: 0.1, height: 0}, 1), {pixel_width: 1, pixel_height: 1});
  });
});
