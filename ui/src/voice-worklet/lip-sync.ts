// How far the mouth is open and how wide, from the microphone's loudness against an adaptive noise
// floor and speech peak, and from how bright the sound is (zero crossings a second).

import { clamp } from "../common/math";

/** value moved toward target with half-life h (seconds) over dt seconds. */
function toward(value: number, target: number, h: number, dt: number): number {
  return value + (target - value) * (1 - 0.5 ** (dt / h));
}

export class LipSyncAnalyser {
  open = 0;
  wide = 0;
  level = 0;
  /** Adaptive noise floor and speech peak, dBFS. */
  floor = -55;
  peak = -24;
  private gainValue = 1;
  private prev = 0;

  constructor(readonly sampleRate: number) {}

  get gain(): number {
    return this.gainValue;
  }

  set gain(value: number) {
    this.gainValue = clamp(value, 0, 16);
  }

  /** Analyses one block; the results are in open, wide and level. */
  analyse(block: Float32Array): void {
    const n = block.length;
    if (n === 0) {
      this.level = 0;
      return;
    }
    let sum = 0;
    let crossings = 0;
    let before = this.prev;
    for (let k = 0; k < n; k++) {
      const y = block[k] * this.gainValue;
      sum += y * y;
      if (y >= 0 !== before >= 0) crossings += 1;
      before = y;
    }
    this.prev = before;

    const db = 20 * Math.log10(Math.sqrt(sum / n) + 1e-9);
    const dt = n / this.sampleRate;

    const floorTarget = clamp(db, -80, -20);
    this.floor = toward(this.floor, floorTarget, floorTarget < this.floor ? 0.25 : 15, dt);
    const peakTarget = clamp(db, -48, -3);
    this.peak = toward(this.peak, peakTarget, peakTarget > this.peak ? 0.06 : 30, dt);

    const gate = this.floor + 8;
    const full = Math.max(this.peak - 5, gate + 10);
    const p = clamp((db - gate) / (full - gate), 0, 1) ** 0.7;
    this.open = toward(this.open, p, p > this.open ? 0.025 : 0.07, dt);

    // Below 2200 crossings a second the sound is rounded (toward −1), above it spread (1 at 4000).
    const brightness = clamp((crossings / dt - 2200) / 1800, -1, 1);
    this.wide = toward(this.wide, p > 0.08 ? brightness : 0, 0.08, dt);
    this.level = clamp((db + 60) / 60, 0, 1);
  }
}
