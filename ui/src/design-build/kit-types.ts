// What the model writer takes: bones, materials, meshes of geometry buffers, expressions, spring
// chains, meta and the root extras. Model space: metres, +Y up, facing +Z, the character's left at +X.

export type Vec3 = readonly [number, number, number];
/** Bone name and weight; a vertex has one to four. */
export type SkinPair = readonly [bone: string, weight: number];
export type Skin = readonly SkinPair[];

export interface KitBone {
  name: string;
  parent: string | null;
  /** Rest position in model space. */
  pos: Vec3;
  /** VRM humanoid bone name. */
  human: string | null;
}

export interface KitMaterial {
  name: string;
  color: string;
  /** Outline width in model units; absent or 0: no outline. */
  outline?: number;
  /** Drawn without toon shading. */
  flat?: boolean;
  /** 0..1, absent = 1. */
  alpha?: number;
}

/** The geometry of one mesh in one material. */
export interface GeometryBuffer {
  readonly material: string;
  /** x, y, z per vertex. */
  readonly positions: readonly number[];
  /** A fixed normal per vertex, or null to compute it from the triangles. */
  readonly normals: readonly (Vec3 | null)[];
  /** r, g, b multipliers per vertex. */
  readonly colors: readonly number[];
  readonly skins: readonly Skin[];
  /** Counter-clockwise seen from outside. */
  readonly indices: readonly number[];
  /** Target name to vertex index to position delta, in the order the targets were first given. */
  readonly morphs: ReadonlyMap<string, ReadonlyMap<number, Vec3>>;
}

export interface KitMesh {
  name: string;
  buffers: readonly GeometryBuffer[];
}

export type ExpressionOverride = "none" | "block" | "blend";

export interface KitExpression {
  name: string;
  morphBinds: readonly { mesh: string; target: string; weight?: number }[];
  /** Linear RGBA. */
  colorBinds: readonly { material: string; value: readonly [number, number, number, number] }[];
  overrideBlink?: ExpressionOverride;
  overrideLookAt?: ExpressionOverride;
  overrideMouth?: ExpressionOverride;
}

export interface KitSpring {
  name: string;
  /** Bone names from the chain's root to its end. */
  joints: readonly string[];
  stiffness: number;
  drag: number;
  gravity: number;
  radius: number;
}

export interface KitMeta {
  name: string;
  version: string;
  authors: readonly string[];
  copyright: string;
  licenseUrl: string;
}

export interface KitModel {
  bones: readonly KitBone[];
  materials: readonly KitMaterial[];
  meshes: readonly KitMesh[];
  expressions: readonly KitExpression[];
  springs: readonly KitSpring[];
  meta: KitMeta;
  /** Look-at offset of the eyes from the head bone. */
  eyes: Vec3;
  /** The glTF root extras object. */
  extras: Record<string, unknown>;
}
