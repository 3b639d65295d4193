// Writes a kit model as one binary glTF (GLB) file: a VRM 1.0 model with one skin, MToon
// materials, morph-target expressions and spring chains.
import { shadeColor, srgbToLinear } from "./colour";
import type { GeometryBuffer, KitBone, KitExpression, KitMaterial, KitModel, Vec3 } from "./kit-types";

/** The expression names that VRM 1.0 knows as presets; every other expression is custom. */
export const KIT_PRESET_EXPRESSIONS: readonly string[] = [
  "happy", "angry", "sad", "relaxed", "surprised", "aa", "ih", "ou", "ee", "oh",
  "blink", "blinkLeft", "blinkRight", "lookUp", "lookDown", "lookLeft", "lookRight", "neutral",
];

const ARRAY_BUFFER = 34962;
const ELEMENT_ARRAY_BUFFER = 34963;
const UNSIGNED_SHORT = 5123;
const UNSIGNED_INT = 5125;
const FLOAT = 5126;
const GLB_MAGIC = 0x46546c67;
const CHUNK_JSON = 0x4e4f534a;
const CHUNK_BIN = 0x004e4942;

type Json = Record<string, unknown>;

interface Accessor {
  bufferView: number;
  componentType: number;
  count: number;
  type: "SCALAR" | "VEC3" | "VEC4" | "MAT4";
  min?: number[];
  max?: number[];
}

export class GlbWriter {
  private readonly chunks: Uint8Array[] = [];
  private length = 0;
  private readonly bufferViews: Json[] = [];
  private readonly accessors: Accessor[] = [];

  private constructor(private readonly model: KitModel) {}

  /** The GLB bytes of a model; throws on input that names unknown bones, materials or targets. */
  static write(model: KitModel): Uint8Array {
    return new GlbWriter(model).bytes();
  }

  private bytes(): Uint8Array {
    const { bones, materials, meshes, meta } = this.model;
    const boneIndex = indexBones(bones);
    const nodes: Json[] = bones.map((bone) => {
      const parent = bone.parent === null ? null : bones[boneIndex.get(bone.parent)!];
      const node: Json = { name: bone.name, translation: parent ? sub(bone.pos, parent.pos) : [...bone.pos] };
      const children = bones.flatMap((b, i) => (b.parent === bone.name ? [i] : []));
      if (children.length > 0) node.children = children;
      return node;
    });

    const ibm = new Float32Array(16 * bones.length);
    bones.forEach((bone, i) => {
      ibm.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -bone.pos[0], -bone.pos[1], -bone.pos[2], 1], 16 * i);
    });
    const ibmAccessor = this.accessor(ibm, FLOAT, "MAT4", bones.length);
    const roots = bones.flatMap((b, i) => (b.parent === null ? [i] : []));
    const skins = [{ joints: bones.map((_, i) => i), inverseBindMatrices: ibmAccessor, skeleton: roots[0] }];

    const materialIndex = new Map(materials.map((m, i) => [m.name, i]));
    const meshIndex = new Map<string, { node: number; targets: string[] }>();
    const meshJson: Json[] = [];
    for (const mesh of meshes) {
      const buffers = mesh.buffers.filter((b) => b.indices.length >= 3);
      if (buffers.length === 0) throw new Error(`mesh "${mesh.name}" is empty`);
      const targets = [...new Set(buffers.flatMap((b) => [...b.morphs.keys()]))];
      const primitives = buffers.map((buffer) => {
        const material = materialIndex.get(buffer.material);
        if (material === undefined) throw new Error(`mesh "${mesh.name}" uses unknown material "${buffer.material}"`);
        return this.primitive(mesh.name, buffer, material, targets, boneIndex);
      });
      const json: Json = { name: mesh.name, primitives };
      if (targets.length > 0) {
        json.weights = targets.map(() => 0);
        json.extras = { targetNames: targets };
      }
      meshIndex.set(mesh.name, { node: nodes.length, targets });
      nodes.push({ name: mesh.name, mesh: meshJson.length, skin: 0 });
      meshJson.push(json);
    }

    const humanBones: Json = {};
    bones.forEach((bone, i) => {
      if (bone.human) humanBones[bone.human] = { node: i };
    });
    const expressions = this.expressions(meshIndex, materialIndex);
    const springs = this.model.springs.map((spring) => ({
      name: spring.name,
      joints: spring.joints.map((name) => ({
        node: requireBone(boneIndex, name),
        hitRadius: spring.radius,
        stiffness: spring.stiffness,
        gravityPower: spring.gravity,
        gravityDir: [0, -1, 0],
        dragForce: spring.drag,
      })),
    }));
    const range = { inputMaxValue: 30, outputScale: 1 };

    const document = {
      asset: { version: "2.0", generator: "Vellora character kit" },
      extensionsUsed: ["VRMC_vrm", "VRMC_springBone", "VRMC_materials_mtoon", "KHR_materials_unlit"],
      scene: 0,
      scenes: [{ nodes: [...roots, ...[...meshIndex.values()].map((m) => m.node)] }],
      nodes,
      meshes: meshJson,
      materials: materials.map(materialJson),
      skins,
      accessors: this.accessors,
      bufferViews: this.bufferViews,
      buffers: [{ byteLength: this.length }],
      extras: this.model.extras,
      extensions: {
        VRMC_vrm: {
          specVersion: "1.0",
          meta: {
            name: meta.name,
            version: meta.version,
            authors: [...meta.authors],
            copyrightInformation: meta.copyright,
            licenseUrl: meta.licenseUrl,
            avatarPermission: "everyone",
            commercialUsage: "corporation",
            creditNotation: "unnecessary",
            allowRedistribution: false,
            modification: "prohibited",
          },
          humanoid: { humanBones },
          firstPerson: { meshAnnotations: [] },
          lookAt: {
            offsetFromHeadBone: [...this.model.eyes],
            type: "expression",
            rangeMapHorizontalInner: range,
            rangeMapHorizontalOuter: range,
            rangeMapVerticalDown: range,
            rangeMapVerticalUp: range,
          },
          expressions,
        },
        VRMC_springBone: { specVersion: "1.0", springs },
      },
    };
    return glb(new TextEncoder().encode(JSON.stringify(document)), this.chunks, this.length);
  }

  private primitive(meshName: string, buffer: GeometryBuffer, material: number, targets: string[], boneIndex: Map<string, number>): Json {
    const n = buffer.skins.length;
    const positions = new Float32Array(buffer.positions);
    const joints = new Uint16Array(4 * n);
    const weights = new Float32Array(4 * n);
    for (let v = 0; v < n; v++) packSkin(meshName, buffer.skins[v], boneIndex, joints, weights, 4 * v);
    const colours = new Float32Array(buffer.colors.length);
    for (let i = 0; i < colours.length; i++) colours[i] = Math.min(1, Math.max(0, buffer.colors[i]));
    const attributes = {
      POSITION: this.accessor(positions, FLOAT, "VEC3", n, ARRAY_BUFFER, true),
      NORMAL: this.accessor(vertexNormals(buffer), FLOAT, "VEC3", n, ARRAY_BUFFER),
      COLOR_0: this.accessor(colours, FLOAT, "VEC3", n, ARRAY_BUFFER),
      JOINTS_0: this.accessor(joints, UNSIGNED_SHORT, "VEC4", n, ARRAY_BUFFER),
      WEIGHTS_0: this.accessor(weights, FLOAT, "VEC4", n, ARRAY_BUFFER),
    };
    const wide = n > 65535;
    const indices = this.accessor(
      wide ? new Uint32Array(buffer.indices) : new Uint16Array(buffer.indices),
      wide ? UNSIGNED_INT : UNSIGNED_SHORT,
      "SCALAR",
      buffer.indices.length,
      ELEMENT_ARRAY_BUFFER,
    );
    const json: Json = { attributes, indices, material, mode: 4 };
    if (targets.length > 0) {
      json.targets = targets.map((name) => {
        const deltas = new Float32Array(3 * n);
        buffer.morphs.get(name)?.forEach((d, v) => {
          deltas[3 * v] = d[0];
          deltas[3 * v + 1] = d[1];
          deltas[3 * v + 2] = d[2];
        });
        return { POSITION: this.accessor(deltas, FLOAT, "VEC3", n, undefined, true) };
      });
    }
    return json;
  }

  private expressions(meshIndex: Map<string, { node: number; targets: string[] }>, materialIndex: Map<string, number>): Json {
    const preset: Json = {};
    const custom: Json = {};
    for (const e of this.model.expressions) {
      (KIT_PRESET_EXPRESSIONS.includes(e.name) ? preset : custom)[e.name] = expressionJson(e, meshIndex, materialIndex);
    }
    return { preset, custom };
  }

  /** Appends one array in its own 4-byte aligned buffer view and gives it one accessor. */
  private accessor(
    data: Float32Array | Uint16Array | Uint32Array,
    componentType: number,
    type: Accessor["type"],
    count: number,
    target?: number,
    bounds = false,
  ): number {
    const bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    const view: Json = { buffer: 0, byteOffset: this.length, byteLength: bytes.length };
    if (target !== undefined) view.target = target;
    this.chunks.push(bytes);
    this.length += bytes.length;
    const padding = (4 - (this.length % 4)) % 4;
    if (padding > 0) {
      this.chunks.push(new Uint8Array(padding));
      this.length += padding;
    }
    this.bufferViews.push(view);
    const accessor: Accessor = { bufferView: this.bufferViews.length - 1, componentType, count, type };
    if (bounds) Object.assign(accessor, vec3Bounds(data as Float32Array, count));
    this.accessors.push(accessor);
    return this.accessors.length - 1;
  }
}

function indexBones(bones: readonly KitBone[]): Map<string, number> {
  const index = new Map<string, number>();
  for (const bone of bones) {
    if (bone.parent !== null && !index.has(bone.parent)) throw new Error(`unknown bone "${bone.parent}"`);
    index.set(bone.name, index.size);
  }
  return index;
}

function requireBone(index: Map<string, number>, name: string): number {
  const i = index.get(name);
  if (i === undefined) throw new Error(`unknown bone "${name}"`);
  return i;
}

/** The summed weights of one vertex, in double precision as they are added up. */
const skinSums = new Float64Array(4);

/**
 * Joint indices and normalised weights; a bone listed twice counts once with its weights summed, in
 * the slot of its first listing. Runs for every vertex, so it allocates nothing.
 */
function packSkin(
  meshName: string,
  skin: GeometryBuffer["skins"][number],
  boneIndex: Map<string, number>,
  joints: Uint16Array,
  weights: Float32Array,
  at: number,
): void {
  if (skin.length < 1 || skin.length > 4) throw new Error(`mesh "${meshName}": a vertex needs 1 to 4 bones`);
  let used = 0;
  let total = 0;
  for (let k = 0; k < skin.length; k++) {
    const j = requireBone(boneIndex, skin[k][0]);
    let slot = 0;
    while (slot < used && joints[at + slot] !== j) slot++;
    if (slot === used) {
      joints[at + slot] = j;
      skinSums[slot] = 0;
      used++;
    }
    skinSums[slot] += skin[k][1];
    total += skin[k][1];
  }
  for (let slot = 0; slot < used; slot++) weights[at + slot] = skinSums[slot] / total;
}

function vertexNormals(buffer: GeometryBuffer): Float32Array {
  const n = buffer.skins.length;
  const sums = new Float64Array(3 * n);
  const p = buffer.positions;
  const ix = buffer.indices;
  for (let t = 0; t + 2 < ix.length; t += 3) {
    const a = 3 * ix[t], b = 3 * ix[t + 1], c = 3 * ix[t + 2];
    const ux = p[b] - p[a], uy = p[b + 1] - p[a + 1], uz = p[b + 2] - p[a + 2];
    const vx = p[c] - p[a], vy = p[c + 1] - p[a + 1], vz = p[c + 2] - p[a + 2];
    const cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    for (let k = 0; k < 3; k++) {
      const i = 3 * ix[t + k];
      sums[i] += cx;
      sums[i + 1] += cy;
      sums[i + 2] += cz;
    }
  }
  const out = new Float32Array(3 * n);
  for (let v = 0; v < n; v++) {
    const fixed = buffer.normals[v];
    const x = fixed ? fixed[0] : sums[3 * v];
    const y = fixed ? fixed[1] : sums[3 * v + 1];
    const z = fixed ? fixed[2] : sums[3 * v + 2];
    const len = Math.hypot(x, y, z);
    out[3 * v] = len > 0 ? x / len : 0;
    out[3 * v + 1] = len > 0 ? y / len : 1;
    out[3 * v + 2] = len > 0 ? z / len : 0;
  }
  return out;
}

function vec3Bounds(data: Float32Array, count: number): { min: number[]; max: number[] } {
  // Per component in locals: this runs over every position and morph target of the model.
  let minX = Infinity, minY = Infinity, minZ = Infinity;
  let maxX = -Infinity, maxY = -Infinity, maxZ = -Infinity;
  for (let i = 0; i < 3 * count; i += 3) {
    const x = data[i], y = data[i + 1], z = data[i + 2];
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
    if (z < minZ) minZ = z;
    if (z > maxZ) maxZ = z;
  }
  return { min: [minX, minY, minZ], max: [maxX, maxY, maxZ] };
}

function materialJson(m: KitMaterial): Json {
  const alpha = m.alpha ?? 1;
  const base = srgbToLinear(m.color);
  const outline = m.outline ?? 0;
  return {
    name: m.name,
    pbrMetallicRoughness: { baseColorFactor: [...base, alpha], metallicFactor: 0, roughnessFactor: 1 },
    alphaMode: alpha < 1 ? "BLEND" : "OPAQUE",
    doubleSided: false,
    extensions: {
      KHR_materials_unlit: {},
      VRMC_materials_mtoon: {
        specVersion: "1.0",
        transparentWithZWrite: false,
        renderQueueOffsetNumber: 0,
        shadeColorFactor: m.flat ? base : srgbToLinear(shadeColor(m.color, -0.26)),
        shadingShiftFactor: -0.1,
        shadingToonyFactor: 0.82,
        giEqualizationFactor: 0.9,
        parametricRimColorFactor: [0, 0, 0],
        outlineWidthMode: outline > 0 ? "worldCoordinates" : "none",
        outlineWidthFactor: outline,
        outlineColorFactor: srgbToLinear(shadeColor(m.color, -0.62)),
        outlineLightingMixFactor: 0,
      },
    },
  };
}

function expressionJson(
  e: KitExpression,
  meshIndex: Map<string, { node: number; targets: string[] }>,
  materialIndex: Map<string, number>,
): Json {
  return {
    morphTargetBinds: e.morphBinds.map((bind) => {
      const mesh = meshIndex.get(bind.mesh);
      const index = mesh ? mesh.targets.indexOf(bind.target) : -1;
      if (!mesh || index < 0) throw new Error(`expression "${e.name}" uses unknown target ${bind.mesh}/${bind.target}`);
      return { node: mesh.node, index, weight: bind.weight ?? 1 };
    }),
    materialColorBinds: e.colorBinds.map((bind) => {
      const material = materialIndex.get(bind.material);
      if (material === undefined) throw new Error(`expression "${e.name}" uses unknown material "${bind.material}"`);
      return { material, type: "color", targetValue: [...bind.value] };
    }),
    isBinary: false,
    overrideBlink: e.overrideBlink ?? "none",
    overrideLookAt: e.overrideLookAt ?? "none",
    overrideMouth: e.overrideMouth ?? "none",
  };
}

function glb(json: Uint8Array, chunks: Uint8Array[], binLength: number): Uint8Array {
  const jsonLength = Math.ceil(json.length / 4) * 4;
  const total = 12 + 8 + jsonLength + 8 + binLength;
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  view.setUint32(0, GLB_MAGIC, true);
  view.setUint32(4, 2, true);
  view.setUint32(8, total, true);
  view.setUint32(12, jsonLength, true);
  view.setUint32(16, CHUNK_JSON, true);
  out.set(json, 20);
  out.fill(0x20, 20 + json.length, 20 + jsonLength);
  let at = 20 + jsonLength;
  view.setUint32(at, binLength, true);
  view.setUint32(at + 4, CHUNK_BIN, true);
  at += 8;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

function sub(a: Vec3, b: Vec3): number[] {
  return [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
}
