// The kit's shapes: tubes swept through rings, ellipsoids, closed loops and circles of points.
import type { Skin } from "../kit-types";
import { WHITE, type MeshBuffer } from "./mesh-buffer";
import { add, cross, length, mul, normalize, rad, sub, type Vec3 } from "./vec";

export interface Ring {
  c: Vec3;
  rx: number;
  /** Defaults to rx. */
  ry?: number;
  skin: Skin;
  colour?: Vec3;
}

export type Ends = "both" | "start" | "end" | "none";

export interface TubeOptions {
  segments?: number;
  ends?: Ends;
  up?: Vec3;
}

const ROUNDING_ANGLES = [25, 50, 72];

function roundedEnd(ring: Ring, d: Vec3, degrees: number): Ring {
  const a = rad(degrees);
  const ry = ring.ry ?? ring.rx;
  return { ...ring, c: add(ring.c, mul(d, Math.min(ring.rx, ry) * Math.sin(a))), rx: ring.rx * Math.cos(a), ry: ry * Math.cos(a) };
}

/** A tube through rings, closed at both ends by a cap, optionally with rounded ends. */
export function sweepTube(buffer: MeshBuffer, input: readonly Ring[], options: TubeOptions = {}): void {
  const { segments = 16, ends = "both", up = [0, 0, 1] } = options;
  let rings = [...input];
  if (ends === "both" || ends === "start") {
    const d = normalize(sub(input[0].c, input[1].c));
    rings = [...[...ROUNDING_ANGLES].reverse().map((a) => roundedEnd(input[0], d, a)), ...rings];
  }
  if (ends === "both" || ends === "end") {
    const n = input.length;
    const d = normalize(sub(input[n - 1].c, input[n - 2].c));
    rings = [...rings, ...ROUNDING_ANGLES.map((a) => roundedEnd(input[n - 1], d, a))];
  }
  const since = buffer.indices.length;
  const n = rings.length;
  const tangents: Vec3[] = [];
  const ids: number[][] = [];
  let m = normalize(up);
  for (let i = 0; i < n; i++) {
    const t = normalize(sub(rings[Math.min(n - 1, i + 1)].c, rings[Math.max(0, i - 1)].c));
    let side = cross(m, t);
    if (length(side) < 1e-6) side = cross([1, 0, 0], t);
    side = normalize(side);
    m = normalize(cross(t, side));
    tangents.push(t);
    const ring = rings[i];
    const ry = ring.ry ?? ring.rx;
    const row: number[] = [];
    // c + (side·cos·rx + m·sin·ry), written out: this runs for every vertex of every tube.
    const c = ring.c;
    for (let k = 0; k < segments; k++) {
      const a = (2 * Math.PI * k) / segments;
      const x = Math.cos(a) * ring.rx;
      const y = Math.sin(a) * ry;
      row.push(buffer.addVertexAt(c[0] + (side[0] * x + m[0] * y), c[1] + (side[1] * x + m[1] * y), c[2] + (side[2] * x + m[2] * y), ring.skin, ring.colour ?? WHITE));
    }
    ids.push(row);
  }
  for (let i = 0; i + 1 < n; i++) {
    for (let k = 0; k < segments; k++) {
      const k1 = (k + 1) % segments;
      buffer.quad(ids[i][k], ids[i][k1], ids[i + 1][k1], ids[i + 1][k]);
    }
  }
  const cap = (i: number, outward: Vec3, forward: boolean) => {
    const ring = rings[i];
    const apex = buffer.addVertex(add(ring.c, mul(outward, 0.35 * Math.min(ring.rx, ring.ry ?? ring.rx))), ring.skin, ring.colour ?? WHITE);
    for (let k = 0; k < segments; k++) {
      const a = ids[i][k];
      const b = ids[i][(k + 1) % segments];
      if (forward) buffer.triangle(apex, a, b);
      else buffer.triangle(apex, b, a);
    }
  };
  cap(0, mul(tangents[0], -1), false);
  cap(n - 1, tangents[n - 1], true);
  buffer.fixOutward(since);
}

export type Axes = readonly [Vec3, Vec3, Vec3];
export const IDENTITY_AXES: Axes = [[1, 0, 0], [0, 1, 0], [0, 0, 1]];

/** Axes turned by θ degrees about Z. */
export function eulerAxes(_x: 0, _y: 0, degrees: number): Axes {
  const a = rad(degrees);
  return [[Math.cos(a), Math.sin(a), 0], [-Math.sin(a), Math.cos(a), 0], [0, 0, 1]];
}

export function ellipsoidMesh(
  buffer: MeshBuffer,
  centre: Vec3,
  radii: Vec3,
  skin: Skin,
  segments = 24,
  rings = 14,
  axes: Axes = IDENTITY_AXES,
): void {
  const since = buffer.indices.length;
  // centre + (X·u·rx + (Y·v·ry + Z·w·rz)), written out: this runs for every vertex of every ellipsoid.
  const [X, Y, Z] = axes;
  const at = (u: number, v: number, w: number) => {
    const x = u * radii[0], y = v * radii[1], z = w * radii[2];
    return buffer.addVertexAt(
      centre[0] + (X[0] * x + (Y[0] * y + Z[0] * z)),
      centre[1] + (X[1] * x + (Y[1] * y + Z[1] * z)),
      centre[2] + (X[2] * x + (Y[2] * y + Z[2] * z)),
      skin,
    );
  };
  const top = at(0, 1, 0);
  const rows: number[][] = [];
  for (let i = 1; i < rings; i++) {
    const theta = (Math.PI * i) / rings;
    const row: number[] = [];
    for (let k = 0; k < segments; k++) {
      const phi = (2 * Math.PI * k) / segments;
      row.push(at(Math.sin(theta) * Math.cos(phi), Math.cos(theta), Math.sin(theta) * Math.sin(phi)));
    }
    rows.push(row);
  }
  const bottom = at(0, -1, 0);
  const last = rows.length - 1;
  for (let k = 0; k < segments; k++) {
    const k1 = (k + 1) % segments;
    buffer.triangle(top, rows[0][k1], rows[0][k]);
    for (let i = 0; i < last; i++) buffer.quad(rows[i][k], rows[i][k1], rows[i + 1][k1], rows[i + 1][k]);
    buffer.triangle(bottom, rows[last][k], rows[last][k1]);
  }
  buffer.fixOutward(since);
}

/** A closed tube through points, back to the first. */
export function loop(buffer: MeshBuffer, points: readonly Vec3[], rx: number, ry: number, skin: Skin, up: Vec3, segments = 8): void {
  const rings = [...points, points[0]].map((c) => ({ c, rx, ry, skin }));
  sweepTube(buffer, rings, { segments, ends: "none", up });
}

/** The points f(2πk/n), k = 0..n − 1. */
export function circle(n: number, f: (angle: number) => Vec3): Vec3[] {
  return Array.from({ length: n }, (_, k) => f((2 * Math.PI * k) / n));
}
