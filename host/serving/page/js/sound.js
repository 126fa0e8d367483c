// The variometer's voice through the Web Audio API: one oscillator whose
// gain is switched on and off for the beeps, always by short ramps so that
// nothing clicks. The beeps are scheduled a little ahead on the audio clock,
// so the timer that feeds them may be late without the cadence wavering.

import {smoothClimb, toneFor} from "./tone.js";

export const kRampS = 0.005;        // gain ramps: long enough not to click
export const kLookAheadS = 0.2;     // how far ahead beeps are scheduled
const kTimerMs = 50;

// The oscillator and its gain on any audio context (a live one, or an
// offline one that renders what the page would play).
export class Voice {
  constructor(context, destination) {
    this.context = context;
    this.oscillator = context.createOscillator();
    this.oscillator.type = "triangle";
    this.gate = context.createGain();
    this.gate.gain.value = 0;
    this.oscillator.connect(this.gate).connect(destination);
    this.oscillator.start();
    this.nextBeep = null;       // start of the next beep not yet scheduled
    this.steady = false;        // the sinking tone is sounding
  }

  // Schedules `tone` from `now` up to `until` (audio clock seconds).
  schedule(tone, now, until) {
    const gain = this.gate.gain, frequency = this.oscillator.frequency;
    if (!tone.beeping) {
      this.nextBeep = null;
      const level = tone.silent ? 0 : 1;
      if (!tone.silent) frequency.setTargetAtTime(tone.frequency, now, 0.03);
      if (this.steady !== !tone.silent) {
        this.hold(now);
        gain.linearRampToValueAtTime(level, now + 2 * kRampS);
        this.steady = !tone.silent;
      }
      return;
    }
    if (this.steady || this.nextBeep === null || this.nextBeep < now) {
      if (this.steady) {
        this.hold(now);
        gain.linearRampToValueAtTime(0, now + 2 * kRampS);
      }
      this.steady = false;
      this.nextBeep = Math.max(now + 2 * kRampS, this.nextBeep ?? 0);
    }
    while (this.nextBeep < until) {
      const start = this.nextBeep;
      frequency.setValueAtTime(tone.frequency, start);
      gain.setValueAtTime(0, start);
      gain.linearRampToValueAtTime(1, start + kRampS);
      gain.setValueAtTime(1, start + tone.on - kRampS);
      gain.linearRampToValueAtTime(0, start + tone.on);
      this.nextBeep = start + tone.period;
    }
  }

  // Ends whatever was scheduled from `now` on, keeping the gain it has.
  hold(now) {
    const gain = this.gate.gain;
    if (gain.cancelAndHoldAtTime) gain.cancelAndHoldAtTime(now);
    else gain.cancelScheduledValues(now);
  }

  stop() {
    this.oscillator.stop();
    this.oscillator.disconnect();
  }
}

// The voice as the cockpit plays it: follows the climb it is given (smoothed
// over a second), at the pilot's volume, until stopped.
export class VarioSound {
  constructor() {
    this.context = null;
    this.voice = null;
    this.climb = 0;             // m/s, smoothed
    this.target = 0;
    this.fixed = null;          // a climb set by hand (the page's test hook)
    this.volume = 0.5;
    this.muted = false;
    this.silentBand = false;
    this.timer = null;
    this.lastS = null;
  }

  // Must be called from a user's gesture the first time: browsers start
  // sound only then. True when the sound is running.
  async start() {
    if (!this.context) {
      this.context = new AudioContext();
      this.master = this.context.createGain();
      this.master.connect(this.context.destination);
      this.voice = new Voice(this.context, this.master);
      this.applyVolume();
    }
    if (this.context.state !== "running") await this.context.resume().catch(() => {});
    if (this.timer === null) this.timer = setInterval(() => this.feed(), kTimerMs);
    return this.running();
  }

  running() { return this.context !== null && this.context.state === "running"; }

  stop() {
    clearInterval(this.timer);
    this.timer = null;
    if (this.voice) this.voice.schedule({silent: true}, this.context.currentTime, this.context.currentTime);
  }

  setClimb(climb) { this.target = climb; }
  setVolume(volume, muted) {
    this.volume = volume;
    this.muted = muted;
    this.applyVolume();
  }

  applyVolume() {
    if (!this.master) return;
    this.master.gain.setTargetAtTime(this.muted ? 0 : this.volume, this.context.currentTime, 0.02);
  }

  feed() {
    const now = this.context.currentTime;
    this.climb = this.fixed ?? smoothClimb(this.climb, this.target, this.lastS === null ? 0 : now - this.lastS);
    this.lastS = now;
    this.voice.schedule(toneFor(this.climb, {silentBand: this.silentBand}), now, now + kLookAheadS);
  }
}
