// Where the cockpit puts the panel's pictures on screens of every shape.
import assert from "node:assert/strict";
import {describe, it} from "node:test";

import {bestGrid, lineUp} from "../../host/serving/page/js/layout.js";

const front = {width: 1100, height: 640}, rear = {width: 320, height: 320};

function insideScreen(boxes, screen) {
  for (const b of boxes)
    assert.ok(b.left >= -1e-9 && b.top >= -1e-9 && b.left + b.width <= screen.width + 1e-9 &&
              b.top + b.height <= screen.height + 1e-9, `${JSON.stringify(b)} off the ${screen.width} x ${screen.height} screen`);
}

function noOverlap(boxes) {
  for (let i = 0; i < boxes.length; ++i)
    for (let j = i + 1; j < boxes.length; ++j) {
      const a = boxes[i], b = boxes[j];
      const apart = a.left + a.width <= b.left + 1e-9 || b.left + b.width <= a.left + 1e-9 ||
                    a.top + a.height <= b.top + 1e-9 || b.top + b.height <= a.top + 1e-9;
      assert.ok(apart, `boxes ${i} and ${j} overlap`);
    }
}

describe("the windows lined up", () => {
  it("side by side when wide, stacked when tall, filling one side of the screen", () => {
    const cases = [
      {screen: {width: 1920, height: 1080}, row: true},
      {screen: {width: 1366, height: 768}, row: true},
      {screen: {width: 1024, height: 768}, row: false},  // stacked shows the front panel larger here
      {screen: {width: 768, height: 1024}, row: false},
      {screen: {width: 390, height: 844}, row: false},
    ];
    for (const {screen, row} of cases) {
      const placed = lineUp([front, rear], screen, 8);
      assert.equal(placed.row, row, `${screen.width} x ${screen.height}`);
      insideScreen(placed.boxes, screen);
      noOverlap(placed.boxes);
      const right = Math.max(...placed.boxes.map(b => b.left + b.width)), left = Math.min(...placed.boxes.map(b => b.left));
      const bottom = Math.max(...placed.boxes.map(b => b.top + b.height)), top = Math.min(...placed.boxes.map(b => b.top));
      assert.ok(right - left > screen.width - 1 || bottom - top > screen.height - 1, "fills neither width nor height");
      assert.ok(Math.abs(placed.boxes[0].width / placed.boxes[1].width - front.width / rear.width) < 1e-9, "one scale");
    }
  });

  it("fits one picture to the screen, centred", () => {
    const placed = lineUp([{width: 1432, height: 640}], {width: 1366, height: 768});
    assert.deepEqual(placed.boxes[0], {left: 0, top: (768 - 640 * 1366 / 1432) / 2, width: 1366, height: 640 * 1366 / 1432});
  });
});

describe("the gauges in a grid", () => {
  const dial = {width: 280, height: 280}, small = {width: 140, height: 140};

  it("chooses the grid that shows them largest", () => {
    const cases = [
      {items: [dial], screen: {width: 768, height: 1024}, columns: 1},
      {items: [dial, dial], screen: {width: 1024, height: 768}, columns: 2},
      {items: [dial, dial], screen: {width: 390, height: 844}, columns: 1},
      {items: [dial, dial, dial, dial], screen: {width: 1000, height: 1000}, columns: 2},
      {items: [dial, dial, dial], screen: {width: 1920, height: 600}, columns: 3},
    ];
    for (const {items, screen, columns} of cases) {
      const grid = bestGrid(items, screen, 8);
      assert.equal(grid.columns, columns, `${items.length} on ${screen.width} x ${screen.height}`);
      insideScreen(grid.boxes, screen);
      noOverlap(grid.boxes);
    }
  });

  it("shows one gauge as wide as a portrait screen allows", () => {
    const [box] = bestGrid([dial], {width: 768, height: 1024}).boxes;
    assert.equal(box.width, 768);
    assert.equal(box.top, (1024 - 768) / 2);
  });

  it("gives each gauge its whole cell, small or large", () => {
    const grid = bestGrid([dial, small], {width: 800, height: 400});
    assert.equal(grid.boxes[0].width, 400);
    assert.equal(grid.boxes[1].width, 400);
  });
});
