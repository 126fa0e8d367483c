// The variometer's voice: the tone for a climb value and the smoothing of
// the climb it follows.
import assert from "node:assert/strict";
import {describe, it} from "node:test";

import {smoothClimb, toneFor} from "../../host/serving/page/js/tone.js";

const close = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual}, not ${expected}`);

describe("the tone for a climb", () => {
  it("beeps when climbing and drones when sinking, held beyond 5 m/s", () => {
    const cases = [
      // climb, beeping, Hz, period s
      [0, true, 500, 0.6],
      [2, true, 900, 0.42],
      [5, true, 1500, 0.15],
      [9, true, 1500, 0.15],
      [-3, false, 320, undefined],
      [-5, false, 200, undefined],
      [-12, false, 200, undefined],
    ];
    for (const [climb, beeping, hz, period] of cases) {
      const tone = toneFor(climb);
      assert.equal(tone.beeping, beeping, `${climb} m/s`);
      close(tone.frequency, hz, `pitch at ${climb} m/s`);
      if (period !== undefined) {
        close(tone.period, period, `period at ${climb} m/s`);
        close(tone.on, period * 2 / 3, `beep length at ${climb} m/s`);
      }
    }
  });

  it("keeps quiet inside the silent band only when asked", () => {
    for (const climb of [-0.29, 0, 0.09]) {
      assert.equal(toneFor(climb, {silentBand: true}).silent, true, `${climb} m/s`);
      assert.equal(toneFor(climb).silent, undefined, `${climb} m/s without the band`);
    }
    for (const climb of [-0.3, 0.1]) assert.equal(toneFor(climb, {silentBand: true}).silent, undefined, `${climb} m/s`);
  });

  it("takes a missing climb as level flight", () => {
    assert.equal(toneFor(NaN).frequency, 500);
    assert.equal(toneFor(undefined).frequency, 500);
  });
});

describe("the smoothed climb", () => {
  it("reaches 63 % of a step after one time constant, in one step or many", () => {
    close(smoothClimb(0, 2, 1), 2 * (1 - Math.exp(-1)), "one step");
    let climb = 0;
    for (let i = 0; i < 20; ++i) climb = smoothClimb(climb, 2, 0.05);
    close(climb, 2 * (1 - Math.exp(-1)), "twenty steps");
  });

  it("starts at the first value and ignores a missing one", () => {
    assert.equal(smoothClimb(NaN, 1.5, 0.05), 1.5);
    assert.equal(smoothClimb(1.5, NaN, 0.05), 1.5);
    assert.equal(smoothClimb(1, 3, -1), 1);
  });
});
