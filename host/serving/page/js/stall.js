// When the link to the server has gone quiet. With ticks asked for, the
// server sends one every host frame, so a socket that brings nothing for
// kSilenceMs is taken as lost: a server stopped, Wi-Fi gone or the laptop
// asleep close no socket, and the browser's close handshake would take a
// minute to give up. Times are passed in, in milliseconds.

export const kSilenceMs = 2000;

export class Stall {
  constructor(limitMs = kSilenceMs) {
    this.limitMs = limitMs;
    this.sinceMs = null;  // null: nothing awaited
  }

  // Something came at `nowMs`, or a wait for it began.
  heard(nowMs) { this.sinceMs = nowMs; }

  // Nothing is awaited any more.
  stop() { this.sinceMs = null; }

  // True, once, when the silence has lasted longer than the limit; the watch
  // then stops until something is heard again.
  due(nowMs) {
    if (this.sinceMs === null || nowMs - this.sinceMs <= this.limitMs) return false;
    this.sinceMs = null;
    return true;
  }
}
