// The state a design's geometry is built into: bones, spring chains and one buffer per
// (mesh, material), plus part snapshots for scaling what was added since.
import type { KitBone, KitMesh, KitSpring } from "../kit-types";
import { MeshBuffer } from "./mesh-buffer";
import type { Vec3 } from "./vec";

export const MESH_NAMES = ["Body", "Face", "Headphones", "Bow", "Crown", "Halo", "Glasses", "Lenses", "Scarf", "Collar"] as const;
export type MeshName = (typeof MESH_NAMES)[number];

/** Vertex counts of every buffer at one moment. */
export type Snapshot = ReadonlyMap<MeshBuffer, number>;

export class KitBuilder {
  readonly bones: KitBone[] = [];
  readonly springs: KitSpring[] = [];
  private readonly buffers: MeshBuffer[] = [];

  /** `materialFor` lets a model draw a kit material with another one of its own. */
  constructor(private readonly materialFor: (material: string) => string = (m) => m) {}

  buffer(mesh: MeshName, material: string): MeshBuffer {
    const name = this.materialFor(material);
    let buffer = this.buffers.find((b) => b.mesh === mesh && b.material === name);
    if (!buffer) this.buffers.push((buffer = new MeshBuffer(mesh, name)));
    return buffer;
  }

  body(material: string): MeshBuffer {
    return this.buffer("Body", material);
  }

  face(material: string): MeshBuffer {
    return this.buffer("Face", material);
  }

  addBone(name: string, parent: string | null, pos: Vec3, human: string | null = null): void {
    this.bones.push({ name, parent, pos, human });
  }

  bone(name: string): KitBone {
    const bone = this.bones.find((b) => b.name === name);
    if (!bone) throw new Error(`unknown bone "${name}"`);
    return bone;
  }

  snapshot(): Snapshot {
    return new Map(this.buffers.map((b) => [b, b.vertexCount]));
  }

  /** Scales every vertex added since the snapshot about a pivot. */
  scaleSince(snapshot: Snapshot, pivot: Vec3, f: number): void {
    if (f === 1) return;
    for (const buffer of this.buffers) {
      for (let v = snapshot.get(buffer) ?? 0; v < buffer.vertexCount; v++) buffer.scaleVertex(v, pivot, f);
    }
  }

  allBuffers(): readonly MeshBuffer[] {
    return this.buffers;
  }

  meshes(): KitMesh[] {
    return MESH_NAMES.map((name) => ({ name, buffers: this.buffers.filter((b) => b.mesh === name) }));
  }
}
