// Where the cockpit puts the panel's pictures on screens of every shape.
import assert from "node:assert/strict";
import {describe, it} from "node:test";

import {arrange, bestGrid, gaugeLabels, lineUp} from "../../host/serving/page/js/layout.js";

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

  it("gives each gauge its whole cell, small or large, up to the largest scale allowed", () => {
    const grid = bestGrid([dial, small], {width: 800, height: 400});
    assert.equal(grid.boxes[0].width, 400);
    assert.equal(grid.boxes[1].width, 400);
    const capped = bestGrid([dial, small], {width: 800, height: 400}, 0, 2);
    assert.deepEqual(capped.boxes.map(b => b.width), [400, 280]);
    assert.deepEqual(capped.boxes[1], {left: 400 + 60, top: 60, width: 280, height: 280}, "centred in its cell");
  });
});

// The default panel's state as /api/state gives it: two windows, eight gauges,
// two of them called alike.
const glider = {
  width: 1432, height: 640,
  windows: [{index: 0, title: "Front Panel", x: 0, y: 0, width: 1100, height: 640},
            {index: 1, title: "Rear Seat", x: 1112, y: 0, width: 320, height: 320}],
  layout: [
    // The yaw string flutters above its plate: where it may draw is larger.
    {module: "Dravik", name: "Flirrel", x: 519, y: 176, width: 62, height: 22.68,
     drawn: {x: 397.2, y: 32, width: 305.4, height: 305}},
    {module: "Belvan", name: "Velocor (300 kmh)", x: 52, y: 236, width: 250, height: 250},
    {module: "Orkelo", name: "Variometer Halvard", x: 410, y: 222, width: 280, height: 280},
    {module: "Pellum", name: "Hoogtemeter", x: 798, y: 236, width: 250, height: 250},
    {module: "Tarsen", name: "Lastiko ", x: 112, y: 494, width: 140, height: 140},
    {module: "Quorin", name: "Slipaanwijzer", x: 450, y: 522, width: 200, height: 67.74},
    {module: "Nimbel", name: "Klinket", x: 950, y: 540, width: 34, height: 41},
    {module: "Belvix", name: "Velocor (300 kmh)", x: 1142, y: 30, width: 260, height: 260},
  ],
};
const phone = {width: 390, height: 844}, tablet = {width: 768, height: 1024}, desktop = {width: 1920, height: 1080};
const address = text => new URLSearchParams(text);
const covered = tiles => tiles.reduce((sum, t) => sum + t.box.width * t.box.height, 0);

describe("what the cockpit shows", () => {
  it("gives a tall screen the gauges when the panel would fill less than half of it", () => {
    const cases = [
      {screen: phone, view: "gauges"},
      {screen: {width: 412, height: 915}, view: "gauges"},
      {screen: tablet, view: "panel"},      // stacked, the panel fills two thirds of its height
      {screen: {width: 844, height: 390}, view: "panel"},
      {screen: desktop, view: "panel"},
    ];
    for (const {screen, view} of cases) {
      const shown = arrange(glider, address(""), null, screen, 8);
      assert.equal(shown.view, view, `${screen.width} x ${screen.height}`);
      insideScreen(shown.tiles.map(t => t.box), screen);
      noOverlap(shown.tiles.map(t => t.box));
    }
  });

  it("fills most of a phone with the gauges, every one of them, none larger than the server draws it", () => {
    const maxScale = 8 / 3;
    const shown = arrange(glider, address(""), null, phone, 8, maxScale);
    for (const t of shown.tiles)
      assert.ok(t.box.width <= t.region.width * maxScale + 1e-9, `${t.label} at ${t.box.width / t.region.width}x`);
    assert.deepEqual(shown.tiles.map(t => t.title), glider.layout.map(g => g.module));
    assert.deepEqual(shown.tiles[0].region, {x: 397, y: 32, width: 306, height: 305}, "the yaw string where it may draw");
    const share = covered(shown.tiles) / (phone.width * phone.height);
    assert.ok(share >= 0.6, `the gauges cover ${Math.round(share * 100)} % of the phone`);
    const panel = arrange(glider, address(""), "panel", phone, 8);
    assert.ok(covered(shown.tiles) > 2 * covered(panel.tiles), "the grid shows the gauges no larger than the panel");
  });

  it("keeps the pilot's choice, and the address's over both", () => {
    const cases = [
      {screen: phone, chosen: "panel", query: "", view: "panel", tiles: 2},
      {screen: desktop, chosen: "gauges", query: "", view: "gauges", tiles: 8},
      {screen: phone, chosen: null, query: "window=1", view: "window", tiles: 1},
      {screen: desktop, chosen: "gauges", query: "window=0", view: "window", tiles: 1},
      {screen: phone, chosen: "panel", query: "gauges=pellum,ORKELO", view: "named", tiles: 2},
      // Nothing by those names: the view the address would have had without them.
      {screen: desktop, chosen: null, query: "window=7", view: "panel", tiles: 2},
      {screen: desktop, chosen: null, query: "gauges=nowhere", view: "panel", tiles: 2},
      {screen: phone, chosen: null, query: "gauges=", view: "gauges", tiles: 8},
    ];
    for (const {screen, chosen, query, view, tiles} of cases) {
      const shown = arrange(glider, address(query), chosen, screen, 8);
      assert.equal(shown.view, view, `${query} chosen ${chosen}`);
      assert.equal(shown.tiles.length, tiles, `${query} chosen ${chosen}`);
    }
    const named = arrange(glider, address("gauges=pellum,ORKELO"), null, desktop, 8);
    assert.deepEqual(named.tiles.map(t => t.label), ["Hoogtemeter", "Variometer Halvard"], "in the address's order");
    assert.deepEqual(named.tiles[0].region, {x: 798, y: 236, width: 250, height: 250});
  });

  it("shows a panel without windows whole", () => {
    const bare = {width: 400, height: 300, layout: []};
    for (const chosen of [null, "gauges"]) {
      const shown = arrange(bare, address(""), chosen, desktop, 8);
      assert.equal(shown.view, "panel");
      assert.deepEqual(shown.tiles.map(t => t.region), [{x: 0, y: 0, width: 400, height: 300}]);
    }
  });
});

describe("the gauges' names", () => {
  it("are their own, told apart by window, else by module, where two are alike", () => {
    assert.deepEqual(gaugeLabels(glider), ["Flirrel", "Velocor (300 kmh) · Front Panel", "Variometer Halvard",
                                           "Hoogtemeter", "Lastiko", "Slipaanwijzer", "Klinket",
                                           "Velocor (300 kmh) · Rear Seat"]);
    const twins = {windows: [{index: 0, title: "Front Panel", x: 0, width: 500}],
                   layout: [{module: "Belvan", name: "Velocor", x: 10}, {module: "Belvix", name: "Velocor", x: 300},
                            {module: "Orkelo", name: "", x: 200}]};
    assert.deepEqual(gaugeLabels(twins), ["Velocor · Belvan", "Velocor · Belvix", "Orkelo"]);
  });
});
