// One Euro filter: smooths jitter at rest and follows fast moves with little lag.

const TWO_PI = 2 * Math.PI;

function alpha(cutoff: number, dt: number): number {
  return 1 / (1 + 1 / (TWO_PI * cutoff) / dt);
}

export class OneEuroFilter {
  private last: number | null = null;
  private derivative = 0;

  constructor(
    readonly minCutoff: number,
    readonly beta: number,
    readonly dCutoff = 1,
  ) {}

  step(x: number, dt: number): number {
    if (!Number.isFinite(x)) return this.last ?? 0;
    if (this.last === null || !(dt > 0)) {
      this.last = x;
      this.derivative = 0;
      return x;
    }
    const d = (x - this.last) / dt;
    this.derivative += alpha(this.dCutoff, dt) * (d - this.derivative);
    const cutoff = this.minCutoff + this.beta * Math.abs(this.derivative);
    this.last += alpha(cutoff, dt) * (x - this.last);
    return this.last;
  }

  reset(): void {
    this.last = null;
    this.derivative = 0;
  }
}

/** One filter per named value, made on first use and kept until the page ends. */
export class FilterBank {
  private readonly filters = new Map<string, OneEuroFilter>();

  constructor(
    readonly minCutoff: number,
    readonly beta: number,
  ) {}

  apply(values: Readonly<Record<string, number>>, dt: number): Record<string, number> {
    const out: Record<string, number> = {};
    for (const [name, value] of Object.entries(values)) {
      let filter = this.filters.get(name);
      if (!filter) {
        filter = new OneEuroFilter(this.minCutoff, this.beta);
        this.filters.set(name, filter);
      }
      out[name] = filter.step(value, dt);
    }
    return out;
  }

  reset(): void {
    for (const filter of this.filters.values()) filter.reset();
  }
}

export const faceFilterBank = () => new FilterBank(1.3, 0.035);
export const handFilterBank = () => new FilterBank(1.5, 0.05);
