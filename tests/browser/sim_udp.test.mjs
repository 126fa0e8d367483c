// The real `glidepanel serve --sim-udp` fed both formats on its one port: a
// FlightGear line, then Condor's whole set of instruments, then Silent Wings'
// one tag a datagram and a bad one. The state names who feeds, counts each
// stream on its own and refuses a bad datagram by its reason. No browser.
import assert from "node:assert/strict";
import { createSocket } from "node:dgram";
import { after, before, describe, it } from "node:test";

import { startServer, waitFor } from "./harness.mjs";

const kKnotsPerMps = 3600 / 1852;
const kFeetPerMinutePerMps = 60 / 0.3048;

describe("serve --sim-udp", () => {
  let server, socket;
  before(async () => {
    server = await startServer(["--sim-udp", "0"]);
    socket = createSocket("udp4");
  });
  after(async () => {
    socket?.close();
    if (server) {
      assert.deepEqual(await server.stop(), { code: null, signal: "SIGINT" }, server.stderr());
      await server.cleanUp();
    }
  });
  const send = text => new Promise((resolve, reject) =>
    socket.send(text, server.fgPort, "127.0.0.1", error => (error ? reject(error) : resolve())));
  const fed = (what, check) => waitFor(what, async () => {
    const state = await server.state();
    return check(state) ? state : null;
  });

  it("takes FlightGear's lines and Condor's and Silent Wings' text on one port", async () => {
    const waiting = await server.state();
    assert.equal(waiting.source.kind, "flightgear");
    assert.equal(waiting.simulator.name, null);
    assert.equal(waiting.simulator.port, server.fgPort);

    await send("10.000,80.00,200.0,-0.1000,3000.0,1013.20,1.2000\n");
    const flightgear = await fed("FlightGear's line", s => s.variables["61"] === 80);
    assert.equal(flightgear.simulator.name, "FlightGear");
    assert.equal(flightgear.variables["65"], 200);

    await send("time=12.0\r\nairspeed=25.0\r\naltitude=1200\r\nvario=0.2\r\nevario=1.5\r\n" +
               "compass=126.9\r\nslipball=-0.02\r\ngforce=1.2\r\n");
    const condor = await fed("Condor's set", s => s.simulator.name === "Condor / Silent Wings");
    assert.ok(Math.abs(condor.variables["61"] - 25 * kKnotsPerMps) < 1e-9);
    assert.ok(Math.abs(condor.variables["65"] - 1.5 * kFeetPerMinutePerMps) < 1e-9);
    assert.equal(condor.variables["74"], 1200);
    assert.equal(condor.variables["335"], 2);
    assert.ok(Math.abs(condor.variables["69"] - 20) < 1e-9);
    assert.equal(condor.variables["351"], 750);

    for (const line of ["time=12.001\r\n", "evario=-2\r\n", "gforce=11\r\n"]) await send(line);
    const after = await fed("Silent Wings' datagrams", s => s.simulator.streams.condor.received === 4);
    assert.ok(Math.abs(after.variables["65"] + 2 * kFeetPerMinutePerMps) < 1e-9);
    assert.equal(after.variables["351"], 750);  // 11 g refused
    const condorStream = after.simulator.streams.condor;
    assert.equal(condorStream.outcomes["applied"], 3);
    assert.equal(condorStream.outcomes["out of range"], 1);
    assert.match(condorStream.last_fault, /^gforce: '11' gives 6875\.0 for host variable 351/);
    assert.equal(after.simulator.last_fault, condorStream.last_fault);
    // FlightGear's own counts, as before the port took every simulator.
    assert.equal(after.flightgear.received, 1);
    assert.equal(after.flightgear.outcomes["applied"], 1);
    assert.equal(after.simulator.streams.flightgear.received, 1);
  });
});
