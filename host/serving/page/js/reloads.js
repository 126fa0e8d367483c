// Reloads of the gauges' plug-ins (serve --watch) as both pages tell them:
// "Orkelo reloaded 12:34:56", or "Orkelo not reloaded: the reason".

// The time of day of `ms` (since 1970) on this device's clock, hh:mm:ss.
export function clockText(ms) {
  const time = new Date(ms);
  return [time.getHours(), time.getMinutes(), time.getSeconds()].map(n => String(n).padStart(2, "0")).join(":");
}

// One logged reload, as /api/state's "reloads" and the event log carry it.
export function reloadText(event) {
  const reload = event.reload;
  return reload.ok ? `${event.module} reloaded ${clockText(reload.time)}` : `${event.module} not reloaded: ${reload.reason}`;
}

// Follows /api/state's "reloads" (the last of each module, the latest last):
// what the first state holds is old news; each later one hands out only the
// reloads numbered above those already seen.
export class ReloadNews {
  constructor() { this.seen = null; }

  fresh(reloads) {
    const list = reloads ?? [];
    const newest = list.reduce((most, event) => Math.max(most, event.number), 0);
    const fresh = this.seen === null ? [] : list.filter(event => event.number > this.seen);
    this.seen = Math.max(this.seen ?? 0, newest);
    return fresh;
  }
}
