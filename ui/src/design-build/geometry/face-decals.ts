// The face surface (head front and muzzle) and the flat decals laid on it in layers, with the
// morph targets that move decal vertices to new face coordinates.
import type { Skin } from "../kit-types";
import { C, M, MUZZLE, R } from "./head-shape";
import { rigid, WHITE, type MeshBuffer } from "./mesh-buffer";
import type { Vec3 } from "./vec";

export interface SurfacePoint {
  p: Vec3;
  n: Vec3;
}

/** Where `surfaceAt` leaves its point (0–2) and unit normal (3–5): no garbage for the thousands of decal vertices. */
const surface = new Float64Array(6);

/** The point of the face at face coordinates (x, y), on the muzzle where it stands out, and its normal, into `surface`. */
function surfaceAt(x: number, y: number): void {
  const zh = C[2] + R[2] * Math.sqrt(Math.max(1 - (x / R[0]) ** 2 - (y / R[1]) ** 2, 0.0001));
  const dy = C[1] + y - M[1];
  const q = 1 - (x / MUZZLE[0]) ** 2 - (dy / MUZZLE[1]) ** 2;
  if (q > 0) {
    const zm = M[2] + MUZZLE[2] * Math.sqrt(q);
    if (zm > zh) return setSurface(x, C[1] + y, zm, x / MUZZLE[0] ** 2, dy / MUZZLE[1] ** 2, (zm - M[2]) / MUZZLE[2] ** 2);
  }
  setSurface(x, C[1] + y, zh, x / R[0] ** 2, y / R[1] ** 2, (zh - C[2]) / R[2] ** 2);
}

/** Stores a point and its normal (nx, ny, nz) made unit length, as `normalize` does. */
function setSurface(px: number, py: number, pz: number, nx: number, ny: number, nz: number): void {
  const l = Math.hypot(nx, ny, nz);
  surface[0] = px;
  surface[1] = py;
  surface[2] = pz;
  surface[3] = l > 0 ? nx / l : 0;
  surface[4] = l > 0 ? ny / l : 0;
  surface[5] = l > 0 ? nz / l : 0;
}

/** The point of the face at face coordinates (x, y), on the muzzle where it stands out, and its normal. */
export function faceSurface(x: number, y: number): SurfacePoint {
  surfaceAt(x, y);
  return { p: [surface[0], surface[1], surface[2]], n: [surface[3], surface[4], surface[5]] };
}

/** The surface point at (x, y) lifted along its normal by o. */
export function lifted(x: number, y: number, o: number): SurfacePoint {
  surfaceAt(x, y);
  return { p: [surface[0] + surface[3] * o, surface[1] + surface[4] * o, surface[2] + surface[5] * o], n: [surface[3], surface[4], surface[5]] };
}

export interface DecalVertex {
  buffer: MeshBuffer;
  index: number;
  /** Face coordinates. */
  x: number;
  y: number;
  layer: number;
  tag: string;
  /** The tag without its last letter, and that letter: "iris" and "L" for "irisL". */
  kind: string;
  side: string;
  /** Decal coordinates, −1..1 across and up. */
  u: number;
  v: number;
}

export type DecalColour = Vec3 | ((u: number, v: number) => Vec3);
type Point2 = readonly [number, number];

const HEAD: Skin = rigid("Head");
const TOWARD_VIEWER: Vec3 = [0, 0, 1];

export class FaceDecals {
  static readonly GAP = 0.0011;
  readonly vertices: DecalVertex[] = [];

  /** A disc of rings round a centre, (u, v) on the unit disc. */
  disc(buffer: MeshBuffer, tag: string, centre: Point2, half: Point2, layer: number, rings = 3, segments = 24, colour: DecalColour = WHITE): DecalVertex[] {
    const since = buffer.indices.length;
    const made: DecalVertex[] = [];
    const at = (u: number, v: number) => {
      const vertex = this.add(buffer, tag, centre[0] + u * half[0], centre[1] + v * half[1], layer, u, v, colour);
      made.push(vertex);
      return vertex.index;
    };
    const middle = at(0, 0);
    const rows: number[][] = [];
    for (let j = 1; j <= rings; j++) {
      const row: number[] = [];
      for (let k = 0; k < segments; k++) {
        const a = (2 * Math.PI * k) / segments;
        row.push(at((Math.cos(a) * j) / rings, (Math.sin(a) * j) / rings));
      }
      rows.push(row);
    }
    for (let k = 0; k < segments; k++) {
      const k1 = (k + 1) % segments;
      buffer.triangle(middle, rows[0][k], rows[0][k1]);
      for (let j = 0; j + 1 < rings; j++) buffer.quad(rows[j][k], rows[j + 1][k], rows[j + 1][k1], rows[j][k1]);
    }
    buffer.fixToward(since, TOWARD_VIEWER);
    return made;
  }

  /** A band between a top and a bottom line of points; u runs −1..1 along it, v is 1 on top and −1 below. */
  strip(buffer: MeshBuffer, tag: string, top: readonly Point2[], bottom: readonly Point2[], layer: number, colour: DecalColour = WHITE): void {
    const since = buffer.indices.length;
    const n = top.length;
    const pairs = top.map((t, i) => {
      const u = (2 * i) / (n - 1) - 1;
      return [this.add(buffer, tag, t[0], t[1], layer, u, 1, colour).index, this.add(buffer, tag, bottom[i][0], bottom[i][1], layer, u, -1, colour).index];
    });
    for (let i = 0; i + 1 < n; i++) buffer.quad(pairs[i][0], pairs[i][1], pairs[i + 1][1], pairs[i + 1][0]);
    buffer.fixToward(since, TOWARD_VIEWER);
  }

  /** Moves a decal vertex to new face coordinates in place, keeping them as its own. */
  moveTo(vertex: DecalVertex, x: number, y: number): void {
    const s = lifted(x, y, vertex.layer * FaceDecals.GAP);
    vertex.buffer.setPosition(vertex.index, s.p, s.n);
    vertex.x = x;
    vertex.y = y;
  }

  /** A morph target: each vertex the rule moves gets the delta to its new face coordinates. */
  morph(name: string, rule: (vertex: DecalVertex) => Point2 | null): void {
    for (const vertex of this.vertices) {
      const to = rule(vertex);
      if (!to) continue;
      // The lifted point less the vertex's place, written out: this runs for every decal vertex of every target.
      surfaceAt(to[0], to[1]);
      const o = vertex.layer * FaceDecals.GAP;
      const at = 3 * vertex.index;
      const positions = vertex.buffer.positions;
      const dx = surface[0] + surface[3] * o - positions[at];
      const dy = surface[1] + surface[4] * o - positions[at + 1];
      const dz = surface[2] + surface[5] * o - positions[at + 2];
      if (Math.hypot(dx, dy, dz) > 1e-7) vertex.buffer.morph(name, vertex.index, [dx, dy, dz]);
    }
  }

  private add(buffer: MeshBuffer, tag: string, x: number, y: number, layer: number, u: number, v: number, colour: DecalColour): DecalVertex {
    const s = lifted(x, y, layer * FaceDecals.GAP);
    const rgb = typeof colour === "function" ? colour(u, v) : colour;
    const vertex: DecalVertex = { buffer, index: buffer.addVertex(s.p, HEAD, rgb, s.n), x, y, layer, tag, kind: tag.slice(0, -1), side: tag.slice(-1), u, v };
    this.vertices.push(vertex);
    return vertex;
  }
}
