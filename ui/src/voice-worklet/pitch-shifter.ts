// Pitch shifting by two crossfaded read taps sweeping a delay line: the delay changes by
// (1 − ratio) samples per sample, and each tap fades out just as its delay jumps by a whole grain.

export class PitchShifter {
  /** Grain length in samples (45 ms). */
  readonly grain: number;
  private readonly half: number;
  private readonly buffer: Float32Array;
  private readonly mask: number;
  private write = 0;
  private phase = 0;
  private ratioValue = 1;

  constructor(sampleRate: number) {
    this.grain = Math.max(64, Math.round(sampleRate * 0.045));
    this.half = this.grain / 2;
    let length = 1;
    while (length < 2 * this.grain + 4) length *= 2;
    this.buffer = new Float32Array(length);
    this.mask = length - 1;
  }

  get ratio(): number {
    return this.ratioValue;
  }

  set ratio(value: number) {
    this.ratioValue = Math.min(4, Math.max(0.25, value));
  }

  /** The sample `d` samples before the newest one, linearly interpolated. */
  private tap(d: number): number {
    const p = this.write - 1 - d;
    const i = Math.floor(p);
    const f = p - i;
    const a = this.buffer[i & this.mask];
    return a + (this.buffer[(i + 1) & this.mask] - a) * f;
  }

  process(input: Float32Array, output: Float32Array): void {
    const step = 1 - this.ratioValue;
    const grain = this.grain;
    const half = this.half;
    const n = Math.min(input.length, output.length);
    for (let k = 0; k < n; k++) {
      this.buffer[this.write & this.mask] = input[k];
      this.write += 1;
      if (step === 0) {
        output[k] = this.tap(half);
        continue;
      }
      let phase = this.phase + step;
      if (phase >= grain) phase -= grain;
      else if (phase < 0) phase += grain;
      this.phase = phase;
      const b = phase >= half ? phase - half : phase + half;
      const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * phase) / grain);
      output[k] = w * this.tap(phase) + (1 - w) * this.tap(b);
    }
  }
}
