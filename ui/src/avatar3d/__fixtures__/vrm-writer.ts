// Writes small VRM 1.0 and VRM 0.x models (and plain glTF ones) the way other tools do, for tests:
// a T-posed humanoid skeleton, a skinned body, a face with one morph target per expression, toon
// materials with outlines and extra mesh nodes for outfit slots.

export interface FixtureMaterial {
  name: string;
  color: [number, number, number];
  /** Shade colour; the base colour when absent (a flat material). */
  shade?: [number, number, number];
  outline?: boolean;
}

export interface FixtureOptions {
  /** "none" writes a plain glTF model without any VRM extension. */
  version?: "1.0" | "0.x" | "none";
  omitBones?: readonly string[];
  expressions?: readonly string[];
  /** Expressions that hide blinks while they show (VRM 1.0 only). */
  blockBlink?: readonly string[];
  meta?: Record<string, unknown>;
  /** The root extras "vask" value. */
  vask?: unknown;
  materials?: readonly FixtureMaterial[];
  /** Mesh nodes under the head, each with the material of the same index in `materials` or the first. */
  nodes?: readonly { name: string; material?: string }[];
  lookAt?: readonly [number, number, number] | null;
  fingers?: boolean;
}

const VRM1_PRESETS = new Set([
  "happy", "angry", "sad", "relaxed", "surprised", "aa", "ih", "ou", "ee", "oh",
  "blink", "blinkLeft", "blinkRight", "lookUp", "lookDown", "lookLeft", "lookRight", "neutral",
]);
const VRM0_PRESETS: Record<string, string> = {
  aa: "a", ee: "e", ih: "i", oh: "o", ou: "u", blink: "blink", happy: "joy", angry: "angry", sad: "sorrow",
  relaxed: "fun", lookUp: "lookup", lookDown: "lookdown", lookLeft: "lookleft", lookRight: "lookright",
  blinkLeft: "blink_l", blinkRight: "blink_r", neutral: "neutral",
};

/** Bone, parent and world position of a VRM 1.0 model (facing +z, its left side at +x). */
const SKELETON: readonly [string, string | null, [number, number, number]][] = [
  ["hips", null, [0, 0.9, 0]],
  ["spine", "hips", [0, 1.0, 0]],
  ["chest", "spine", [0, 1.15, 0]],
  ["neck", "chest", [0, 1.35, 0]],
  ["head", "neck", [0, 1.45, 0]],
  ["leftUpperArm", "chest", [0.15, 1.32, 0]],
  ["leftLowerArm", "leftUpperArm", [0.42, 1.32, 0]],
  ["leftHand", "leftLowerArm", [0.66, 1.32, 0]],
  ["rightUpperArm", "chest", [-0.15, 1.32, 0]],
  ["rightLowerArm", "rightUpperArm", [-0.42, 1.32, 0]],
  ["rightHand", "rightLowerArm", [-0.66, 1.32, 0]],
  ["leftUpperLeg", "hips", [0.09, 0.85, 0]],
  ["leftLowerLeg", "leftUpperLeg", [0.09, 0.48, 0]],
  ["leftFoot", "leftLowerLeg", [0.09, 0.08, 0]],
  ["rightUpperLeg", "hips", [-0.09, 0.85, 0]],
  ["rightLowerLeg", "rightUpperLeg", [-0.09, 0.48, 0]],
  ["rightFoot", "rightLowerLeg", [-0.09, 0.08, 0]],
];
const FINGERS: readonly [string, string, [number, number, number]][] = [
  ["leftMiddleProximal", "leftHand", [0.74, 1.32, 0]],
  ["leftIndexProximal", "leftHand", [0.74, 1.32, 0.02]],
  ["leftThumbMetacarpal", "leftHand", [0.69, 1.31, 0.03]],
  ["rightMiddleProximal", "rightHand", [-0.74, 1.32, 0]],
  ["rightIndexProximal", "rightHand", [-0.74, 1.32, 0.02]],
  ["rightThumbMetacarpal", "rightHand", [-0.69, 1.31, 0.03]],
];

type Json = Record<string, unknown>;

class BinaryBuilder {
  readonly chunks: Uint8Array[] = [];
  readonly bufferViews: Json[] = [];
  readonly accessors: Json[] = [];
  private length = 0;

  accessor(data: Float32Array | Uint16Array, type: string, extra: Json = {}): number {
    const bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    const padded = new Uint8Array(Math.ceil(bytes.length / 4) * 4);
    padded.set(bytes);
    this.bufferViews.push({ buffer: 0, byteOffset: this.length, byteLength: bytes.length });
    this.chunks.push(padded);
    this.length += padded.length;
    const size = { SCALAR: 1, VEC3: 3, VEC4: 4, MAT4: 16 }[type] as number;
    const componentType = data instanceof Float32Array ? 5126 : 5123;
    this.accessors.push({ bufferView: this.bufferViews.length - 1, componentType, count: data.length / size, type, ...extra });
    return this.accessors.length - 1;
  }

  bytes(): Uint8Array {
    const out = new Uint8Array(this.length);
    let at = 0;
    for (const c of this.chunks) {
      out.set(c, at);
      at += c.length;
    }
    return out;
  }
}

function box(cx: number, cy: number, cz: number, s: number): { positions: number[]; indices: number[] } {
  const positions: number[] = [];
  for (const x of [-s, s]) for (const y of [-s, s]) for (const z of [-s, s]) positions.push(cx + x, cy + y, cz + z);
  const indices = [0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3];
  return { positions, indices };
}

function minMax(p: number[]): Json {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < p.length; i += 3)
    for (let k = 0; k < 3; k++) {
      min[k] = Math.min(min[k], p[i + k]);
      max[k] = Math.max(max[k], p[i + k]);
    }
  return { min, max };
}

/** Writes a GLB file. */
export function writeVrm(options: FixtureOptions = {}): Uint8Array {
  const version = options.version ?? "1.0";
  const v0 = version === "0.x";
  // A VRM 0.x model faces -z with its left side at -x: the same body turned half round.
  const place = ([x, y, z]: [number, number, number]): [number, number, number] => (v0 ? [-x, y, -z] : [x, y, z]);
  const omit = new Set(options.omitBones ?? []);
  const bones = [...SKELETON, ...(options.fingers === false ? [] : FINGERS)].filter(([name]) => !omit.has(name));
  const nodes: Json[] = [];
  const index = new Map<string, number>();
  const world = new Map<string, [number, number, number]>();
  for (const [name, parent, at] of bones) {
    const p = place(at);
    let parentName = parent;
    while (parentName && !index.has(parentName)) parentName = SKELETON.find(([n]) => n === parentName)?.[1] ?? null;
    const base = parentName ? (world.get(parentName) as [number, number, number]) : [0, 0, 0];
    index.set(name, nodes.length);
    world.set(name, p);
    nodes.push({ name: `J_${name}`, translation: [p[0] - base[0], p[1] - base[1], p[2] - base[2]], children: [] as number[] });
    if (parentName) (nodes[index.get(parentName) as number].children as number[]).push(nodes.length - 1);
  }
  for (const n of nodes) if ((n.children as number[]).length === 0) delete n.children;

  const bin = new BinaryBuilder();
  const materials = options.materials ?? [{ name: "fur", color: [0.8, 0.4, 0.1], shade: [0.5, 0.2, 0.05], outline: true }];
  const materialIndex = new Map(materials.map((m, i) => [m.name, i]));
  const meshes: Json[] = [];
  const rootNodes: number[] = [];
  const hipsIndex = index.get("hips");
  if (hipsIndex !== undefined) rootNodes.push(hipsIndex);

  // The body: one skinned box around the torso.
  const skins: Json[] = [];
  if (hipsIndex !== undefined && index.has("chest")) {
    const body = box(0, 1.1, 0, 0.14);
    const vertices = body.positions.length / 3;
    const joints = new Uint16Array(vertices * 4);
    const weights = new Float32Array(vertices * 4);
    for (let i = 0; i < vertices; i++) {
      joints[i * 4] = body.positions[i * 3 + 1] > 1.1 ? 1 : 0;
      weights[i * 4] = 1;
    }
    const jointNames = ["hips", "chest"];
    const jointNodes = jointNames.map((name) => index.get(name) as number);
    const ibm = new Float32Array(32);
    jointNames.forEach((name, k) => {
      const [x, y, z] = world.get(name) as [number, number, number];
      ibm.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1], k * 16);
    });
    skins.push({ joints: jointNodes, inverseBindMatrices: bin.accessor(ibm, "MAT4"), skeleton: hipsIndex });
    meshes.push({
      name: "Body",
      primitives: [
        {
          attributes: {
            POSITION: bin.accessor(new Float32Array(body.positions), "VEC3", minMax(body.positions)),
            JOINTS_0: bin.accessor(joints, "VEC4"),
            WEIGHTS_0: bin.accessor(weights, "VEC4"),
          },
          indices: bin.accessor(new Uint16Array(body.indices), "SCALAR"),
          material: 0,
        },
      ],
    });
    nodes.push({ name: "Body", mesh: meshes.length - 1, skin: 0 });
    rootNodes.push(nodes.length - 1);
  }

  // The face: a box under the head with one morph target per expression.
  const expressions = options.expressions ?? [];
  const headIndex = index.get("head");
  let faceMesh = -1;
  let faceNode = -1;
  if (headIndex !== undefined) {
    const face = box(0, 0.08, v0 ? -0.08 : 0.08, 0.05);
    const targets = expressions.map((_, i) => {
      const delta = new Float32Array(face.positions.length);
      delta[(i % 8) * 3 + 1] = 0.01;
      return { POSITION: bin.accessor(delta, "VEC3", minMax(Array.from(delta))) };
    });
    meshes.push({
      name: "Face",
      primitives: [
        {
          attributes: { POSITION: bin.accessor(new Float32Array(face.positions), "VEC3", minMax(face.positions)) },
          indices: bin.accessor(new Uint16Array(face.indices), "SCALAR"),
          material: 0,
          ...(targets.length ? { targets } : {}),
        },
      ],
      ...(targets.length ? { weights: targets.map(() => 0), extras: { targetNames: [...expressions] } } : {}),
    });
    faceMesh = meshes.length - 1;
    faceNode = nodes.length;
    nodes.push({ name: "Face", mesh: faceMesh });
    const head = nodes[headIndex];
    head.children = [...((head.children as number[] | undefined) ?? []), faceNode];
    for (const extra of options.nodes ?? []) {
      const shape = box(0, 0.2, 0, 0.03);
      meshes.push({
        name: extra.name,
        primitives: [
          {
            attributes: { POSITION: bin.accessor(new Float32Array(shape.positions), "VEC3", minMax(shape.positions)) },
            indices: bin.accessor(new Uint16Array(shape.indices), "SCALAR"),
            material: materialIndex.get(extra.material ?? "") ?? 0,
          },
        ],
      });
      nodes.push({ name: extra.name, mesh: meshes.length - 1 });
      (head.children as number[]).push(nodes.length - 1);
    }
  }

  // Hands: a box under each hand bone, toward the fingers.
  for (const side of ["left", "right"]) {
    const handIndex = index.get(`${side}Hand`);
    if (handIndex === undefined) continue;
    const [x] = place([side === "left" ? 0.05 : -0.05, 0, 0]);
    const shape = box(x, 0, 0, 0.035);
    meshes.push({
      name: `${side}HandBox`,
      primitives: [
        {
          attributes: { POSITION: bin.accessor(new Float32Array(shape.positions), "VEC3", minMax(shape.positions)) },
          indices: bin.accessor(new Uint16Array(shape.indices), "SCALAR"),
          material: 0,
        },
      ],
    });
    nodes.push({ name: `${side}HandBox`, mesh: meshes.length - 1 });
    const hand = nodes[handIndex];
    hand.children = [...((hand.children as number[] | undefined) ?? []), nodes.length - 1];
  }

  const json: Json = {
    asset: { version: "2.0", generator: "test fixture" },
    scene: 0,
    scenes: [{ nodes: rootNodes }],
    nodes,
    meshes,
    materials: [] as Json[],
    ...(skins.length ? { skins } : {}),
    accessors: bin.accessors,
    bufferViews: bin.bufferViews,
    buffers: [{ byteLength: 0 }],
  };
  if (options.vask !== undefined) json.extras = { vask: options.vask };
  const blocks = new Set(options.blockBlink ?? []);
  const lookAt = options.lookAt === undefined ? [0, 0.06, 0.07] : options.lookAt;

  if (version === "1.0") {
    json.extensionsUsed = ["VRMC_vrm", "VRMC_materials_mtoon"];
    json.materials = materials.map((m) => ({
      name: m.name,
      pbrMetallicRoughness: { baseColorFactor: [...m.color, 1] },
      extensions: {
        VRMC_materials_mtoon: {
          specVersion: "1.0",
          shadeColorFactor: m.shade ?? m.color,
          ...(m.outline ? { outlineWidthMode: "worldCoordinates", outlineWidthFactor: 0.003, outlineColorFactor: [0, 0, 0] } : {}),
        },
      },
    }));
    const expression = (name: string, i: number) => ({
      morphTargetBinds: [{ node: faceNode, index: i, weight: 1 }],
      isBinary: false,
      overrideBlink: blocks.has(name) ? "block" : "none",
      overrideLookAt: "none",
      overrideMouth: "none",
    });
    const preset: Json = {};
    const custom: Json = {};
    expressions.forEach((name, i) => ((VRM1_PRESETS.has(name) ? preset : custom)[name] = expression(name, i)));
    const humanBones: Json = {};
    for (const [name] of bones) humanBones[name] = { node: index.get(name) };
    const range = { inputMaxValue: 30, outputScale: 1 };
    json.extensions = {
      VRMC_vrm: {
        specVersion: "1.0",
        meta: { name: "Fixture", version: "2.5.0", authors: ["Tester"], licenseUrl: "https://vrm.dev/licenses/1.0/", ...options.meta },
        humanoid: { humanBones },
        expressions: { preset, custom },
        ...(lookAt
          ? { lookAt: { offsetFromHeadBone: lookAt, type: "expression", rangeMapHorizontalInner: range, rangeMapHorizontalOuter: range, rangeMapVerticalDown: range, rangeMapVerticalUp: range } }
          : {}),
      },
    };
  } else if (v0) {
    json.extensionsUsed = ["VRM"];
    json.materials = materials.map((m) => ({ name: m.name, pbrMetallicRoughness: { baseColorFactor: [...m.color, 1] } }));
    const curve = { curve: [0, 0, 0, 1, 1, 1, 1, 0], xRange: 90, yRange: 10 };
    json.extensions = {
      VRM: {
        specVersion: "0.0",
        meta: { title: "Fixture Zero", author: "Old Tool", version: "0.9", ...options.meta },
        humanoid: { humanBones: bones.map(([name]) => ({ bone: name, node: index.get(name), useDefaultValues: true })) },
        firstPerson: {
          firstPersonBone: headIndex ?? -1,
          firstPersonBoneOffset: lookAt ? { x: -lookAt[0], y: lookAt[1], z: -lookAt[2] } : { x: 0, y: 0, z: 0 },
          lookAtTypeName: "BlendShape",
          lookAtHorizontalInner: curve,
          lookAtHorizontalOuter: curve,
          lookAtVerticalDown: curve,
          lookAtVerticalUp: curve,
        },
        blendShapeMaster: {
          blendShapeGroups: expressions.map((name, i) => ({
            name,
            presetName: VRM0_PRESETS[name] ?? "unknown",
            binds: [{ mesh: faceMesh, index: i, weight: 100 }],
            isBinary: false,
          })),
        },
        secondaryAnimation: { boneGroups: [], colliderGroups: [] },
        materialProperties: materials.map((m) => ({
          name: m.name,
          shader: "VRM/MToon",
          renderQueue: 2000,
          floatProperties: m.outline ? { _OutlineWidthMode: 1, _OutlineWidth: 0.1, _OutlineColorMode: 0 } : { _OutlineWidthMode: 0 },
          vectorProperties: { _Color: [...m.color, 1], _ShadeColor: [...(m.shade ?? m.color), 1], _OutlineColor: [0, 0, 0, 1] },
          textureProperties: {},
          keywordMap: {},
          tagMap: { RenderType: "Opaque" },
        })),
      },
    };
  } else {
    json.materials = materials.map((m) => ({ name: m.name, pbrMetallicRoughness: { baseColorFactor: [...m.color, 1] } }));
  }

  const body = bin.bytes();
  (json.buffers as Json[])[0].byteLength = body.length;
  return glb(json, body);
}

/** Packs a glTF document and its binary body into a GLB file. */
export function glb(json: unknown, body: Uint8Array): Uint8Array {
  const text = new TextEncoder().encode(JSON.stringify(json));
  const jsonLength = Math.ceil(text.length / 4) * 4;
  const binLength = Math.ceil(body.length / 4) * 4;
  const total = 12 + 8 + jsonLength + (body.length ? 8 + binLength : 0);
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  view.setUint32(0, 0x46546c67, true);
  view.setUint32(4, 2, true);
  view.setUint32(8, total, true);
  view.setUint32(12, jsonLength, true);
  view.setUint32(16, 0x4e4f534a, true);
  out.set(text, 20);
  out.fill(0x20, 20 + text.length, 20 + jsonLength);
  if (body.length) {
    const at = 20 + jsonLength;
    view.setUint32(at, binLength, true);
    view.setUint32(at + 4, 0x004e4942, true);
    out.set(body, at + 8);
  }
  return out;
}

/** The document and binary body of a GLB this writer made, to change and pack again with `glb`. */
export function readGlb(bytes: Uint8Array): { json: Json; body: Uint8Array } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const jsonLength = view.getUint32(12, true);
  const json = JSON.parse(new TextDecoder().decode(bytes.subarray(20, 20 + jsonLength))) as Json;
  const at = 20 + jsonLength;
  const body = at < bytes.length ? bytes.slice(at + 8, at + 8 + view.getUint32(at, true)) : new Uint8Array(0);
  return { json, body };
}

/** The GLB with one more chunk of `type` ("JSON" or "BIN\0") at its end. */
export function withChunk(bytes: Uint8Array, type: string, data: Uint8Array): Uint8Array {
  const length = Math.ceil(data.length / 4) * 4;
  const out = new Uint8Array(bytes.length + 8 + length).fill(0x20);
  out.set(bytes);
  const view = new DataView(out.buffer);
  view.setUint32(8, out.length, true);
  view.setUint32(bytes.length, length, true);
  for (let i = 0; i < 4; i++) out[bytes.length + 4 + i] = type.charCodeAt(i);
  out.set(data, bytes.length + 8);
  return out;
}

/** Appends `data` to a body read by `readGlb` as a new buffer view of the document; returns the new body and the view's index. */
export function appendView(json: Json, body: Uint8Array, data: Uint8Array): { body: Uint8Array; view: number } {
  const at = Math.ceil(body.length / 4) * 4;
  const grown = new Uint8Array(at + data.length);
  grown.set(body);
  grown.set(data, at);
  const views = json.bufferViews as Json[];
  views.push({ buffer: 0, byteOffset: at, byteLength: data.length });
  (json.buffers as Json[])[0].byteLength = grown.length;
  return { body: grown, view: views.length - 1 };
}

/** Adds pictures to a document read by `readGlb`, each a texture, the first on the first material; returns the new body. */
export function withPictures(json: Json, body: Uint8Array, pictures: readonly Uint8Array[]): Uint8Array {
  json.images = [];
  json.textures = [];
  for (const picture of pictures) {
    const added = appendView(json, body, picture);
    body = added.body;
    (json.images as Json[]).push({ bufferView: added.view, mimeType: "image/png" });
    (json.textures as Json[]).push({ source: (json.images as Json[]).length - 1 });
  }
  ((json.materials as Json[])[0].pbrMetallicRoughness as Json).baseColorTexture = { index: 0 };
  return body;
}
