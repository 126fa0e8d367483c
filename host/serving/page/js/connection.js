// The socket to the server (/live): frames and text come in, "drawn", the
// view and the mouse go out. A lost server is reported at once, and the
// socket is opened again by itself, waiting longer after each failure.

export const kFirstRetryMs = 250;
export const kLongestRetryMs = 4000;
// With ticks asked for, a tick comes every host frame: this long without
// one, the server is taken as gone even when the socket has not said so.
export const kSilenceMs = 2000;

export class Connection {
  // handlers: {open(), frame(ArrayBuffer), text(object), lost()}
  constructor(handlers) {
    this.handlers = handlers;
    this.socket = null;
    this.retryMs = kFirstRetryMs;
    this.up = false;
    this.lastTickMs = 0;
    this.watch = null;
  }

  start() {
    const socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/live");
    socket.binaryType = "arraybuffer";
    this.socket = socket;
    socket.onopen = () => {
      this.retryMs = kFirstRetryMs;
      this.up = true;
      this.handlers.open?.();
    };
    socket.onmessage = m => {
      if (typeof m.data !== "string") return this.handlers.frame?.(m.data);
      let message;
      try { message = JSON.parse(m.data); } catch { return; }
      if (message.tick) this.lastTickMs = performance.now();
      this.handlers.text?.(message);
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      if (this.up) this.handlers.lost?.();
      this.up = false;
      setTimeout(() => this.start(), this.retryMs);
      this.retryMs = Math.min(this.retryMs * 2, kLongestRetryMs);
    };
    if (this.watch === null) this.watch = setInterval(() => this.checkTicks(), 250);
  }

  checkTicks() {
    if (this.up && this.lastTickMs > 0 && performance.now() - this.lastTickMs > kSilenceMs) {
      this.lastTickMs = 0;
      this.socket?.close();
    }
  }

  // False when the socket is not open: the caller's message is dropped.
  send(text) {
    if (!this.socket || this.socket.readyState !== WebSocket.OPEN) return false;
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
