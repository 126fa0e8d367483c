// What the pages say of the simulator port: who feeds, how the stream flows,
// and the bad datagrams of the last minute by reason.
import assert from "node:assert/strict";
import {describe, it} from "node:test";

import {simulatorText} from "../../host/serving/page/js/simulator.js";

const outcomes = (counts = {}) => ({"applied": 0, "header": 0, "start-up row": 0, "repeated": 0, "late": 0,
                                     "out of range": 0, "not TAG=VALUE": 0, ...counts});
const stream = ({name = "Condor / Silent Wings", since = 0.1, paused = false, rate = 20, counts = {}, fault = ""} = {}) => {
  const recent = outcomes(counts);
  return {port: 5505, name, seconds_since_data: since, paused, rate, last_fault: fault,
          recent: {seconds: 60, received: Object.values(recent).reduce((a, b) => a + b, 0), outcomes: recent}};
};

describe("the simulator port as the pages tell it", () => {
  it("names the simulator, how its stream flows and its faults by reason", () => {
    const cases = [
      [null, ""],
      [{port: 5505, name: null}, "Simulator: waiting for data on UDP port 5505"],
      [stream({counts: {applied: 1200}}), "Condor / Silent Wings: live · 20 datagrams a second"],
      [stream({name: "FlightGear", rate: 0, counts: {applied: 3, repeated: 50}}), "FlightGear: live"],
      [stream({since: 7.5, rate: 0}), "Condor / Silent Wings: no data for 7 s"],
      [stream({paused: true, counts: {repeated: 40}}), "Condor / Silent Wings: paused"],
      [stream({counts: {applied: 100, late: 2, "out of range": 1}, fault: "gforce: '11' gives 6875.0 ..."}),
       "Condor / Silent Wings: live · 20 datagrams a second · 3 bad packets in the last minute " +
       "(2 late, 1 out of range; last: gforce: '11' gives 6875.0 ...)"],
    ];
    for (const [simulator, text] of cases) assert.equal(simulatorText(simulator), text);
  });
});
