import { expect, test } from "vitest";
import { curveAt, damp, lerpAngle, seededRandom, wrapAngle } from "./math";

const PI = Math.PI;

test.each([
  [[[0, 5]], -10, 5],
  [[[0, 1], [1, 3]], -1, 1],
  [[[0, 1], [1, 3]], 0.25, 1.5],
  [[[0, 1], [1, 3]], 9, 3],
  [[[0, 1], [0, 2], [1, 3]], 0, 1],
  [[[0, 1], [0, 2], [1, 3]], 0.5, 2.5],
  [[[0, 0], [1, 1], [1, 5], [2, 6]], 1, 1],
  [[[0, 0], [1, 1], [1, 5], [2, 6]], 1.5, 5.5],
] as [[number, number][], number, number][])("curveAt(%j, %d) = %d", (curve, x, y) => {
  expect(curveAt(curve, x)).toBeCloseTo(y, 12);
});

test.each([
  [0, 0],
  [PI, PI],
  [-PI, PI],
  [3 * PI, PI],
  [1.5 * PI, -0.5 * PI],
  [-1.5 * PI, 0.5 * PI],
  [-4 * PI - 0.1, -0.1],
])("wrapAngle(%d) = %d", (x, y) => {
  expect(wrapAngle(x)).toBeCloseTo(y, 12);
});

test("lerpAngle takes the shorter arc", () => {
  expect(lerpAngle(0.9 * PI, -0.9 * PI, 0.5)).toBeCloseTo(PI, 12);
  expect(lerpAngle(0.1, -0.3, 0.5)).toBeCloseTo(-0.1, 12);
});

test("damp halves the distance every half-life, however the time is cut", () => {
  expect(damp(0, 1, 0.1, 0.1)).toBeCloseTo(0.5, 12);
  expect(damp(damp(0, 1, 0.1, 0.05), 1, 0.1, 0.05)).toBeCloseTo(0.5, 12);
  expect(damp(0, 1, 0.1, 0.2)).toBeCloseTo(0.75, 12);
  expect(damp(3, 1, 0, 0.01)).toBe(1);
  expect(damp(3, 1, -1, 0.01)).toBe(1);
});

test("seededRandom is mulberry32", () => {
  const r = seededRandom(1);
  expect([r(), r(), r()]).toEqual([0.6270739405881613, 0.002735721180215478, 0.5274470399599522]);
  const again = seededRandom(1);
  expect(again()).toBe(0.6270739405881613);
  const big = seededRandom(2 ** 32 + 1); // taken as an unsigned 32-bit number, so the same as 1
  expect(big()).toBe(0.6270739405881613);
});
