// The socket to the server (/live): frames and text come in, "drawn", the
// view and the mouse go out. Ticks are asked for on opening: they are what
// tells a quiet server from a lost one. A lost server is reported at once, whether the
// socket closes or just goes quiet (see stall.js), and the socket is opened
// again by itself: at once after a silence, which was wait enough, and
// longer after each refusal. A socket given up is left to close on its own
// time; nothing it brings after that is heeded.

import {Stall} from "./stall.js";

export const kFirstRetryMs = 250;
export const kLongestRetryMs = 4000;
const kCheckMs = 250;

export class Connection {
  // handlers: {open(), frame(ArrayBuffer), text(object), lost()}
  constructor(handlers) {
    this.handlers = handlers;
    this.socket = null;
    this.retryMs = kFirstRetryMs;
    this.up = false;
    this.stall = new Stall();
    this.watch = null;
  }

  start() {
    const socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/live");
    socket.binaryType = "arraybuffer";
    this.socket = socket;
    this.stall.heard(performance.now());
    const current = handler => event => { if (this.socket === socket) handler(event); };
    socket.onopen = current(() => {
      this.retryMs = kFirstRetryMs;
      this.up = true;
      this.stall.heard(performance.now());
      this.send({ticks: true});
      this.handlers.open?.();
    });
    socket.onmessage = current(m => {
      this.stall.heard(performance.now());
      if (typeof m.data !== "string") return this.handlers.frame?.(m.data);
      let message;
      try { message = JSON.parse(m.data); } catch { return; }
      this.handlers.text?.(message);
    });
    socket.onclose = current(() => {
      this.giveUp();
      setTimeout(() => this.start(), this.retryMs);
      this.retryMs = Math.min(this.retryMs * 2, kLongestRetryMs);
    });
    this.watch ??= setInterval(() => this.checkSilence(), kCheckMs);
  }

  checkSilence() {
    if (!this.stall.due(performance.now())) return;
    this.giveUp();
    this.start();
  }

  // Lets the socket go, and says the server is lost if it was up.
  giveUp() {
    const socket = this.socket;
    this.socket = null;
    this.stall.stop();
    socket?.close();
    if (this.up) this.handlers.lost?.();
    this.up = false;
  }

  // False when the socket is not open: the caller's message is dropped.
  send(text) {
    if (!this.up || this.socket?.readyState !== WebSocket.OPEN) return false;
    this.socket.send(typeof text === "string" ? text : JSON.stringify(text));
    return true;
  }
}

// POSTs to the API; resolves to {ok, body (parsed JSON or the error text)}.
export async function post(path, body) {
  const response = await fetch("/api/" + path, {method: "POST", headers: {"Content-Type": "application/json"},
                                                body: JSON.stringify(body)});
  return response.ok ? {ok: true, body: await response.json()} : {ok: false, body: await response.text()};
}
