// One mesh's geometry in one material, as the kit builds it.
import type { GeometryBuffer, Skin, Vec3 } from "../kit-types";

export const WHITE: Vec3 = [1, 1, 1];

/** The single pair (bone, 1). */
export const rigid = (bone: string): Skin => [[bone, 1]];

/** From bone a (t ≤ 0) to bone b (t ≥ 1); one bone is never listed twice. */
export function blend(a: string, b: string, t: number): Skin {
  if (t <= 0 || a === b) return rigid(t >= 1 ? b : a);
  if (t >= 1) return rigid(b);
  return [[a, 1 - t], [b, t]];
}

/**
 * A morph target's deltas by vertex, in the order the vertices were first given: a Map's behaviour,
 * kept in arrays, since a design's decals set tens of thousands of them for every build.
 */
export class VertexDeltas implements ReadonlyMap<number, Vec3> {
  private readonly byVertex: (Vec3 | undefined)[] = [];
  private readonly order: number[] = [];

  get size(): number {
    return this.order.length;
  }

  get(vertex: number): Vec3 | undefined {
    return this.byVertex[vertex];
  }

  has(vertex: number): boolean {
    return this.byVertex[vertex] !== undefined;
  }

  set(vertex: number, delta: Vec3): this {
    if (this.byVertex[vertex] === undefined) this.order.push(vertex);
    this.byVertex[vertex] = delta;
    return this;
  }

  forEach(visit: (delta: Vec3, vertex: number, map: ReadonlyMap<number, Vec3>) => void): void {
    for (const vertex of this.order) visit(this.byVertex[vertex] as Vec3, vertex, this);
  }

  *entries(): MapIterator<[number, Vec3]> {
    for (const vertex of this.order) yield [vertex, this.byVertex[vertex] as Vec3];
  }

  keys(): MapIterator<number> {
    return this.order.values();
  }

  *values(): MapIterator<Vec3> {
    for (const vertex of this.order) yield this.byVertex[vertex] as Vec3;
  }

  [Symbol.iterator](): MapIterator<[number, Vec3]> {
    return this.entries();
  }
}

export class MeshBuffer implements GeometryBuffer {
  readonly positions: number[] = [];
  readonly normals: (Vec3 | null)[] = [];
  readonly colors: number[] = [];
  readonly skins: Skin[] = [];
  readonly indices: number[] = [];
  readonly morphs = new Map<string, VertexDeltas>();

  constructor(
    readonly mesh: string,
    readonly material: string,
  ) {}

  get vertexCount(): number {
    return this.skins.length;
  }

  addVertex(p: Vec3, skin: Skin, colour: Vec3 = WHITE, normal: Vec3 | null = null): number {
    return this.addVertexAt(p[0], p[1], p[2], skin, colour, normal);
  }

  /** `addVertex` for a point given as x, y, z, where shapes make their vertices. */
  addVertexAt(x: number, y: number, z: number, skin: Skin, colour: Vec3 = WHITE, normal: Vec3 | null = null): number {
    this.positions.push(x, y, z);
    this.colors.push(colour[0], colour[1], colour[2]);
    this.normals.push(normal);
    this.skins.push(skin);
    return this.skins.length - 1;
  }

  /** Moves vertex i to pivot + (p − pivot)·f in place, as `scaleAbout` computes it: runs for every vertex scaled. */
  scaleVertex(i: number, pivot: Vec3, f: number): void {
    const p = this.positions;
    p[3 * i] = pivot[0] + (p[3 * i] - pivot[0]) * f;
    p[3 * i + 1] = pivot[1] + (p[3 * i + 1] - pivot[1]) * f;
    p[3 * i + 2] = pivot[2] + (p[3 * i + 2] - pivot[2]) * f;
  }

  setPosition(i: number, p: Vec3, normal?: Vec3): void {
    this.positions[3 * i] = p[0];
    this.positions[3 * i + 1] = p[1];
    this.positions[3 * i + 2] = p[2];
    if (normal) this.normals[i] = normal;
  }

  triangle(a: number, b: number, c: number): void {
    this.indices.push(a, b, c);
  }

  quad(a: number, b: number, c: number, d: number): void {
    this.indices.push(a, b, c, a, c, d);
  }

  morph(target: string, vertex: number, delta: Vec3): void {
    let deltas = this.morphs.get(target);
    if (!deltas) this.morphs.set(target, (deltas = new VertexDeltas()));
    deltas.set(vertex, delta);
  }

  /** Turns the triangles from index `since` on so that, taken together, they face away from the origin. */
  fixOutward(since: number): void {
    // dot(p0, cross(p1, p2)) per triangle, written out: this runs for every triangle of the model.
    const p = this.positions;
    const ix = this.indices;
    let sum = 0;
    for (let t = since; t + 2 < ix.length; t += 3) {
      const a = 3 * ix[t], b = 3 * ix[t + 1], c = 3 * ix[t + 2];
      const cx = p[b + 1] * p[c + 2] - p[b + 2] * p[c + 1];
      const cy = p[b + 2] * p[c] - p[b] * p[c + 2];
      const cz = p[b] * p[c + 1] - p[b + 1] * p[c];
      sum += p[a] * cx + p[a + 1] * cy + p[a + 2] * cz;
    }
    if (sum < 0) this.flip(since);
  }

  /** Turns the triangles from index `since` on so that, taken together, they face `direction`. */
  fixToward(since: number, direction: Vec3): void {
    // dot(cross(p1 − p0, p2 − p0), direction) per triangle, written out as in fixOutward.
    const p = this.positions;
    const ix = this.indices;
    let sum = 0;
    for (let t = since; t + 2 < ix.length; t += 3) {
      const a = 3 * ix[t], b = 3 * ix[t + 1], c = 3 * ix[t + 2];
      const ux = p[b] - p[a], uy = p[b + 1] - p[a + 1], uz = p[b + 2] - p[a + 2];
      const vx = p[c] - p[a], vy = p[c + 1] - p[a + 1], vz = p[c + 2] - p[a + 2];
      sum += (uy * vz - uz * vy) * direction[0] + (uz * vx - ux * vz) * direction[1] + (ux * vy - uy * vx) * direction[2];
    }
    if (sum < 0) this.flip(since);
  }

  private flip(since: number): void {
    const ix = this.indices;
    for (let t = since; t + 2 < ix.length; t += 3) {
      const b = ix[t + 1];
      ix[t + 1] = ix[t + 2];
      ix[t + 2] = b;
    }
  }
}
