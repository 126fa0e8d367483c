// Many viewers at once on loopback: twenty pages' worth of WebSocket viewers
// watch the built-in flight for thirty seconds while one more stops reading.
// Every reading viewer must get the server's frames as they come, the
// server's memory must stay flat, and the stalled one must be let go. Prints
// what a viewer costs: server CPU, bytes a frame and a second.
//
//   LOAD_VIEWERS=N   viewers (20)          LOAD_SECONDS=S  with them (30)
//   LOAD_SIZES=K     the viewers ask for the whole panel at K distinct pixel
//                    sizes, in turn (1: they ask for nothing, the picture's own)
//   LOAD_SCREEN=WxH@R  instead, each viewer shows the panel's windows as the
//                    cockpit lays them out on a W x H CSS pixel screen at
//                    device pixel ratio R (a tablet: 768x1024@2)
//   IDLE_SECONDS=S   the server alone first, measured (3)
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, it } from "node:test";
import WebSocket from "ws";

import { pixelSize } from "../../host/serving/page/js/drawing.js";
import { lineUp } from "../../host/serving/page/js/layout.js";
import { startServer, waitFor } from "./harness.mjs";

const kViewers = Number(process.env.LOAD_VIEWERS ?? 20);
const kSeconds = Number(process.env.LOAD_SECONDS ?? 30);
const kSizes = Number(process.env.LOAD_SIZES ?? 1);
const kIdleSeconds = Number(process.env.IDLE_SECONDS ?? 3);
const kScreen = process.env.LOAD_SCREEN?.match(/^(\d+)x(\d+)@([\d.]+)$/);
if (process.env.LOAD_SCREEN && !kScreen) throw new Error(`LOAD_SCREEN=${process.env.LOAD_SCREEN} is not WxH@R`);
const kGapCss = 8;  // between the windows, as the cockpit leaves
// The scales of the sizes the viewers ask for, in turn.
const kScales = [1, 1.5, 0.75, 2, 0.5, 1.25, 1.75, 0.6];
const ticksPerSecond = 100;  // USER_HZ: the unit of /proc/PID/stat's times

// The server's CPU time so far, in seconds, and its resident memory in MB.
function usage(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  const cpu = (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;  // utime + stime
  const rss = Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)[1]) / 1024;
  return { cpu, rss };
}

// The tiles the cockpit asks for on that screen: each window of the panel
// at the pixels of the box it is laid out in.
function screenTiles(state, [, width, height, ratio]) {
  const regions = state.windows.map(({ x, y, width, height }) => ({ x, y, width, height }));
  const { boxes } = lineUp(regions, { width: Number(width), height: Number(height) }, kGapCss);
  return regions.map((region, i) => ({ ...region, ...pixelSize(boxes[i], Number(ratio)) }));
}

// The tiles of the whole picture drawn at `scale`; none at its own size.
function scaledTiles({ width, height }, scale) {
  return scale === 1 ? null : [{ x: 0, y: 0, width, height, pixel_width: Math.round(width * scale),
                                 pixel_height: Math.round(height * scale) }];
}

// A viewer; with `tiles` it asks for them as its view. Its pictures are
// counted for its first tile, its bytes for all.
function watch(url, tiles = null) {
  const viewer = { messages: 0, bytes: 0, largest: 0, closed: null, socket: new WebSocket(url + "/live") };
  viewer.socket.on("message", (data, binary) => {
    if (!binary) return;
    if (data.readUInt16LE(0) === 0) ++viewer.messages;
    viewer.bytes += data.length;
    viewer.largest = Math.max(viewer.largest, data.length);
    viewer.socket.send("drawn");  // as the page does once it has drawn a picture
  });
  viewer.socket.on("close", code => { viewer.closed = code; });
  viewer.socket.on("error", () => {});
  viewer.open = new Promise((resolve, reject) => {
    viewer.socket.on("open", () => {
      if (tiles) viewer.socket.send(JSON.stringify({ view: { tiles } }));
      resolve();
    });
    viewer.socket.on("error", reject);
  });
  return viewer;
}

const frames = async server => (await server.state()).counters.frames;
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

let server;
before(async () => { server = await startServer(); });
after(async () => {
  if (!server) return;
  assert.equal((await server.stop()).signal, "SIGINT", server.stderr());
  await server.cleanUp();
});

it(`serves ${kViewers} viewers for ${kSeconds} s and lets a stalled one go`, { timeout: (kSeconds + 60) * 1000 }, async () => {
  const pid = server.child.pid;
  // Alone, for a baseline of what the frames cost without viewers.
  await sleep(2000);
  const idleStart = usage(pid);
  await sleep(kIdleSeconds * 1000);
  const idle = usage(pid), idleCpu = (idle.cpu - idleStart.cpu) / kIdleSeconds;

  const stalled = watch(server.url);
  await stalled.open;
  stalled.socket.pause();  // reads nothing more: the kernel's buffers fill, then its queue
  const state = await server.state();
  const tilesOf = i => kScreen ? screenTiles(state, kScreen) : scaledTiles(state, kScales[i % kSizes]);
  const viewers = Array.from({ length: kViewers }, (_, i) => watch(server.url, tilesOf(i)));
  await Promise.all(viewers.map(v => v.open));
  await sleep(2000);  // everyone has the whole picture and is in step

  for (const v of viewers) Object.assign(v, { messages: 0, bytes: 0 });
  const start = usage(pid), startFrames = await frames(server);
  const memory = [];
  for (let s = 0; s < kSeconds; ++s) {
    await sleep(1000);
    memory.push(usage(pid).rss);
  }
  const end = usage(pid), served = await frames(server) - startFrames;
  const counts = viewers.map(v => v.messages);
  const stalledWhileRunning = stalled.closed;

  const cpuPerViewer = ((end.cpu - start.cpu) / kSeconds - idleCpu) / kViewers;
  const bytes = viewers.reduce((sum, v) => sum + v.bytes, 0);
  const bytesPerFrame = bytes / counts.reduce((a, b) => a + b, 0), bytesPerSecond = bytes / kViewers / kSeconds;
  const how = kScreen ? `on a ${process.env.LOAD_SCREEN} screen` : `at ${kSizes} size(s)`;
  const settled = memory.slice(2, 7), last = memory.slice(-5);
  const mean = values => values.reduce((a, b) => a + b, 0) / values.length;
  console.log(`${kViewers} viewers, ${kSeconds} s: ${(served / kSeconds).toFixed(1)} frames/s served, ` +
              `each viewer got ${Math.min(...counts)} to ${Math.max(...counts)} of ${served}`);
  console.log(`server CPU: ${(idleCpu * 100).toFixed(2)}% of a core alone over ${kIdleSeconds} s, ` +
              `${((end.cpu - start.cpu) / kSeconds * 100).toFixed(1)}% with ${kViewers} viewers ${how}, ` +
              `${(cpuPerViewer * 100).toFixed(2)}% more per viewer`);
  console.log(`${(bytesPerFrame / 1024).toFixed(1)} KiB a frame, ` +
              `${(bytesPerSecond / 1024).toFixed(0)} KiB/s (${(bytesPerSecond / 1000).toFixed(0)} kB/s) a viewer, flight playing ` +
              `(the needles and the yaw string move)`);
  console.log(`server memory: ${idle.rss.toFixed(1)} MB alone, ${mean(settled).toFixed(1)} MB early, ${mean(last).toFixed(1)} MB at the end, ` +
              `peak ${Math.max(...memory).toFixed(1)} MB`);

  // The frame rate holds: the server kept its 55 ms frames, and every viewer
  // got a picture each time the server drew one (each time: the yaw string
  // flutters), the same ones as every other viewer, give or take those in
  // flight at either end. A late tick runs the frames it missed and sends
  // one picture for them, so pictures may be a few less than frames.
  const nominal = kSeconds * 1000 / 55;
  assert.ok(served >= 0.9 * nominal, `${served} frames in ${kSeconds} s`);
  for (const count of counts) {
    assert.ok(count >= 0.9 * nominal, `a viewer got ${count} pictures in ${kSeconds} s`);
    assert.ok(count >= Math.max(...counts) - 3, `a viewer got ${count}, another ${Math.max(...counts)}`);
  }
  // Memory stays flat: no growth with time beyond a few MB of noise.
  assert.ok(mean(last) - mean(settled) < 8, `memory grew from ${mean(settled)} to ${mean(last)} MB`);

  // The stalled viewer was let go: once it reads again it finds the close
  // (or the connection ended under it), not a backlog of the whole run.
  // Then everything moves: a change of light changes every pixel.
  viewers[0].largest = 0;
  for (const light of ["night", "day", "dusk", "day"]) {
    await server.api("light", { light });
    await sleep(200);
  }
  console.log(`${(viewers[0].largest / 1024).toFixed(1)} KiB the largest frame with everything changing (the light)`);

  assert.equal(stalledWhileRunning, null, "the stalled viewer saw its close while paused");
  stalled.socket.resume();
  const code = await waitFor("the stalled viewer's close", () => stalled.closed, 15000);
  console.log(`the stalled viewer: ${stalled.messages} pictures read after it woke, then closed with ${code}`);
  // The close says "try again later" (1013) when it could still reach the
  // viewer; a viewer that read nothing for 5 s has its connection cut (1006).
  assert.ok([1013, 1006].includes(code), `the stalled viewer closed with ${code}`);
  assert.ok(stalled.messages < served, `the stalled viewer was sent all ${served} frames`);
  for (const v of viewers) v.socket.close();
});
