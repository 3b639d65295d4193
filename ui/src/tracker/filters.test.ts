import { describe, expect, it } from "vitest";
import { FilterBank, OneEuroFilter } from "./one-euro";

describe("OneEuroFilter", () => {
  it("passes the first value through and keeps the last output for a non-finite one", () => {
    const filter = new OneEuroFilter(1.3, 0.035);
    expect(filter.step(Number.NaN, 0.033)).toBe(0);
    expect(filter.step(0.5, 0.033)).toBe(0.5);
    expect(filter.step(Infinity, 0.033)).toBe(0.5);
    expect(filter.step(0.5, 0.033)).toBe(0.5);
  });

  it("smooths a step by the cutoff's smoothing factor, and a time step of 0 jumps", () => {
    const filter = new OneEuroFilter(1, 0, 1);
    filter.step(0, 0.1);
    const alpha = 1 / (1 + 1 / (2 * Math.PI) / 0.1);
    expect(filter.step(1, 0.1)).toBeCloseTo(alpha, 12);
    expect(filter.step(3, 0)).toBe(3);
  });

  it("lags less behind fast moves than slow ones (beta)", () => {
    const lag = (speed: number) => {
      const filter = new OneEuroFilter(1.3, 0.035);
      let x = 0;
      let out = 0;
      for (let i = 0; i < 30; i++) out = filter.step((x += speed * 0.033), 0.033);
      return (x - out) / speed;
    };
    expect(lag(50)).toBeLessThan(lag(1) * 0.7);
  });
});

describe("FilterBank", () => {
  it("filters each name on its own, and reset forgets the state", () => {
    const bank = new FilterBank(1.3, 0.035);
    expect(bank.apply({ a: 1, b: -1 }, 0.033)).toEqual({ a: 1, b: -1 });
    const moved = bank.apply({ a: 2, b: -1 }, 0.033);
    expect(moved.a).toBeGreaterThan(1);
    expect(moved.a).toBeLessThan(2);
    expect(moved.b).toBe(-1);
    bank.reset();
    expect(bank.apply({ a: 5 }, 0.033)).toEqual({ a: 5 });
  });
});
