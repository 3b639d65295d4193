// Small numeric helpers shared by the rig, the parameter mixer and the animators.

export const TAU = Math.PI * 2;
export const DEG = Math.PI / 180;

/** A piecewise-linear curve of [input, output] points with non-decreasing inputs. */
export type Curve = ReadonlyArray<readonly [number, number]>;

export function clamp(x: number, lo: number, hi: number): number {
  return x < lo ? lo : x > hi ? hi : x;
}

export function lerp(a: number, b: number, t: number): number {
  return a + (b - a) * t;
}

/** Reduces an angle to (-π, π]. */
export function wrapAngle(x: number): number {
  let r = x % TAU;
  if (r > Math.PI) r -= TAU;
  else if (r <= -Math.PI) r += TAU;
  return r;
}

/** Blends two angles along the shorter arc. */
export function lerpAngle(a: number, b: number, t: number): number {
  return a + wrapAngle(b - a) * t;
}

/** Evaluates a curve; held flat before the first and after the last point. */
export function curveAt(curve: Curve, x: number): number {
  const n = curve.length;
  const first = curve[0];
  if (n === 1 || x <= first[0]) return first[1];
  const last = curve[n - 1];
  if (x >= last[0]) return last[1];
  for (let i = 1; i < n; i++) {
    const b = curve[i];
    if (b[0] >= x) {
      const a = curve[i - 1];
      if (b[0] === a[0]) return b[1];
      return a[1] + ((b[1] - a[1]) * (x - a[0])) / (b[0] - a[0]);
    }
  }
  return last[1];
}

/** Half-life smoothing step: the remaining distance halves every `halfLife` seconds. */
export function damp(current: number, target: number, halfLife: number, dt: number): number {
  if (halfLife <= 0) return target;
  return target + (current - target) * Math.pow(0.5, dt / halfLife);
}

/** mulberry32: a small seeded generator giving numbers in [0, 1). */
export function seededRandom(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let z = s;
    z = Math.imul(z ^ (z >>> 15), z | 1);
    z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
    return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
  };
}
