// When the cockpit takes a silent server as lost.
import assert from "node:assert/strict";
import {describe, it} from "node:test";

import {Stall, kSilenceMs} from "../../host/serving/page/js/stall.js";

describe("a silent link", () => {
  it("is lost once the silence passes the limit, and said so once", () => {
    const stall = new Stall();
    stall.heard(1000);
    assert.equal(stall.due(1000 + kSilenceMs), false, "at the limit");
    assert.equal(stall.due(1001 + kSilenceMs), true, "past the limit");
    assert.equal(stall.due(5000 + kSilenceMs), false, "said twice");
  });

  it("counts from the last thing heard", () => {
    const stall = new Stall(2000);
    for (let t = 0; t <= 10000; t += 1500) {
      stall.heard(t);
      assert.equal(stall.due(t + 1400), false, `lost at ${t + 1400} ms though heard at ${t}`);
    }
    assert.equal(stall.due(10000 + 2001), true);
    stall.heard(20000);
    assert.equal(stall.due(22001), true, "not watched again after being heard");
  });

  it("is never lost when nothing is awaited", () => {
    const stall = new Stall(2000);
    assert.equal(stall.due(1e9), false, "before anything was awaited");
    stall.heard(0);
    stall.stop();
    assert.equal(stall.due(1e9), false, "after the watch stopped");
  });
});
