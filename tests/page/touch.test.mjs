// A finger on the panel: the area a touch means and the steps a drag turns.
import assert from "node:assert/strict";
import {describe, it} from "node:test";

import {knobHalves, knobSteps, nearestArea} from "../../host/serving/page/js/touch.js";

// The altimeter's knob (up and down halves) and a switch beside it.
const up = {module: "Pellum", x: 100, y: 300, width: 14, height: 21, cursor: "up"};
const down = {module: "Pellum", x: 114, y: 300, width: 14, height: 21, cursor: "down"};
const lever = {module: "Orkelo", x: 200, y: 300, width: 20, height: 20, cursor: "hand"};
const areas = [up, down, lever];

describe("the area a touch means", () => {
  it("is the one under the finger, else the nearest in reach", () => {
    const cases = [
      // point, reach, area, point acted at
      [{x: 105, y: 310}, 24, up, {x: 105, y: 310}],
      [{x: 112.5, y: 310}, 24, up, {x: 112, y: 310}],
      [{x: 114, y: 310}, 24, down, {x: 115, y: 310}],  // a pixel inside the edge
      [{x: 90, y: 310}, 24, up, {x: 101, y: 310}],
      [{x: 140, y: 290}, 24, down, {x: 126, y: 301}],
      [{x: 235, y: 330}, 24, lever, {x: 218, y: 318}],
      [{x: 160, y: 310}, 24, null, null],
      [{x: 90, y: 310}, 8, null, null],
    ];
    for (const [point, reach, area, at] of cases) {
      const found = nearestArea(areas, point, reach);
      if (area === null) {
        assert.equal(found, null, `${JSON.stringify(point)} reach ${reach}`);
      } else {
        assert.equal(found?.area, area, `${JSON.stringify(point)} reach ${reach}`);
        assert.deepEqual({x: found.x, y: found.y}, at, `${JSON.stringify(point)} acted at`);
      }
    }
  });

  it("acts a whole pixel inside an area that lies on fractions of pixels", () => {
    const scaled = {...up, x: 100.4, y: 299.6};
    assert.deepEqual(nearestArea([scaled], {x: 90.5, y: 299.2}, 24), {area: scaled, x: 102, y: 301});
  });

  it("finds nothing among no areas", () => {
    assert.equal(nearestArea([], {x: 0, y: 0}, 24), null);
  });
});

describe("a knob turned by a drag", () => {
  it("pairs each half with the other arrow of the same gauge", () => {
    assert.deepEqual(knobHalves(areas, up), {up, down});
    assert.deepEqual(knobHalves(areas, down), {up, down});
    assert.equal(knobHalves(areas, lever), null);
    assert.equal(knobHalves([up, {...down, module: "Orkelo"}], up), null);
  });

  it("turns a step per 16 px, up positive, only whole steps", () => {
    const cases = [[0, 0], [15, 0], [16, 1], [47, 2], [48, 3], [-16, -1], [-31, -1], [-32, -2]];
    for (const [dragUp, steps] of cases) assert.equal(knobSteps(500, 500 - dragUp), steps, `${dragUp} px up`);
  });
});
