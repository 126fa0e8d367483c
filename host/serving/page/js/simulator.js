// What the pages say of the simulator port (serve --sim-udp): which
// simulator feeds, whether its stream flows, stopped or is paused, its rate,
// and how many datagrams of the last minute were bad, with the last one's
// reason. `simulator` is the state's; null without the port.

// The outcomes that are the stream working as it should.
const kFine = ["applied", "header", "start-up row", "repeated"];

export function simulatorText(simulator) {
  if (!simulator) return "";
  if (!simulator.name) return "Simulator: waiting for data on UDP port " + simulator.port;
  const since = simulator.seconds_since_data;
  const flow = simulator.paused ? "paused"
             : since >= 2 ? "no data for " + Math.floor(since) + " s"
             : "live";
  const rate = flow === "live" && simulator.rate > 0 ? " · " + +simulator.rate.toFixed(1) + " datagrams a second" : "";
  return simulator.name + ": " + flow + rate + badText(simulator);
}

function badText({recent, last_fault}) {
  const counts = recent.outcomes;
  const bad = recent.received - kFine.reduce((sum, name) => sum + counts[name], 0);
  if (bad === 0) return "";
  const reasons = Object.keys(counts).filter(name => !kFine.includes(name) && counts[name] > 0)
                        .map(name => counts[name] + " " + name);
  return " · " + bad + " bad packets in the last minute (" + reasons.join(", ") + "; last: " + last_fault + ")";
}
