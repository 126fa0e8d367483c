// The variometer's voice as gliding instruments give it: climbing, beeps
// whose pitch rises and whose period shortens with the climb; sinking, one
// steady tone that falls with the sink. Pure arithmetic, so the tone for a
// value can be checked without a sound card.

export const kLimit = 5;                 // m/s: held at the end points beyond
export const kSilentBand = {low: -0.3, high: 0.1};  // m/s, when the pilot wants quiet near zero
export const kOnFraction = 2 / 3;        // of each period the beep sounds
export const kTimeConstant = 1;          // s: the climb the voice follows is smoothed so

// {beeping, frequency (Hz), period (s), on (s)}, or {silent: true}.
export function toneFor(climb, {silentBand = false} = {}) {
  const v = Math.max(-kLimit, Math.min(kLimit, Number.isFinite(climb) ? climb : 0));
  if (silentBand && v > kSilentBand.low && v < kSilentBand.high) return {silent: true};
  if (v >= 0) {
    const period = 0.6 - (0.6 - 0.15) * v / kLimit;
    return {beeping: true, frequency: 500 + (1500 - 500) * v / kLimit, period, on: period * kOnFraction};
  }
  return {beeping: false, frequency: 500 + (500 - 200) * v / kLimit};
}

// The climb followed with a first-order lag of `tau` seconds over `dt`.
export function smoothClimb(previous, target, dt, tau = kTimeConstant) {
  if (!Number.isFinite(previous)) return target;
  if (!Number.isFinite(target)) return previous;
  return previous + (target - previous) * (1 - Math.exp(-Math.max(dt, 0) / tau));
}
