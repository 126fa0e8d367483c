// What the browser tests and the load test share: a `glidepanel serve` of our
// own on free loopback ports, stopped with Ctrl-C as a user stops it, and
// headless Chromium from the system, never a downloaded one.
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

export const glidepanel = process.env.GLIDEPANEL ?? "build/host/glidepanel";
export const fgReplay = process.env.FG_REPLAY ?? "build/tools/fg_replay/fg_replay";
export const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";

// Starts `glidepanel serve` on a free port (or `port`) in a fresh working
// folder (or `workdir`, to start again where a server left off) and waits for
// the address it prints. `args` are passed on (e.g. --fg-udp 0).
export async function startServer(args = [], { port = 0, workdir = null } = {}) {
  workdir ??= await mkdtemp(join(tmpdir(), "glidepanel-serve-"));
  const child = spawn(glidepanel, ["serve", "--port", String(port), "--workdir", workdir, ...args],
                      { stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", d => { stderr += d; });
  const exited = new Promise(resolve => child.on("exit", (code, signal) => resolve({ code, signal })));
  const server = { child, workdir, exited, stderr: () => stderr, url: null, fgPort: null };
  const lines = createInterface({ input: child.stdout });
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`serve printed no address in 20 s: ${stderr}`)), 20000);
    exited.then(({ code }) => reject(new Error(`serve ended (${code}) before listening: ${stderr}`)));
    lines.on("line", line => {
      const fg = line.match(/udp:\/\/[\d.]+:(\d+)/);
      if (fg) server.fgPort = Number(fg[1]);
      const http = line.match(/(http:\/\/[\d.]+:\d+)\//);
      if (http) {
        server.url = http[1];
        clearTimeout(timer);
        resolve();
      }
    });
  });
  // Ctrl-C, as a user stops it; how it ended, for the test to judge.
  server.stop = async () => {
    child.kill("SIGINT");
    const timer = setTimeout(() => child.kill("SIGKILL"), 10000);
    const ended = await exited;
    clearTimeout(timer);
    return ended;
  };
  server.cleanUp = () => rm(workdir, { recursive: true, force: true });
  server.api = (path, body) =>
    fetch(server.url + "/api/" + path, body === undefined ? {} : {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
    });
  server.state = async () => (await server.api("state")).json();
  return server;
}

// Flags for a quiet browser: a fresh profile (Playwright makes one), nothing
// fetched but our own pages.
export const chromiumArgs = [
  "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
];

// Polls `check` until it returns a truthy value, or fails after `ms`.
export async function waitFor(what, check, ms = 10000) {
  const until = Date.now() + ms;
  for (;;) {
    const result = await check();
    if (result) return result;
    if (Date.now() > until) throw new Error(`waited ${ms} ms for ${what}`);
    await new Promise(resolve => setTimeout(resolve, 50));
  }
}

// The panel pixel of face pixel (fx, fy) of `module`, from the state's layout.
export function panelPixel(state, module, fx, fy) {
  const placed = state.layout.find(g => g.module === module);
  if (!placed) throw new Error(`no ${module} on the panel`);
  return {
    x: Math.floor(placed.x + (fx + 0.5) * placed.width / placed.face_width),
    y: Math.floor(placed.y + (fy + 0.5) * placed.height / placed.face_height),
  };
}
