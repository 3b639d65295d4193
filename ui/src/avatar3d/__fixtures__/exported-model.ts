// Writes models shaped like the ones character tools export (VRoid Studio, UniVRM): a humanoid
// skeleton with hair and skirt chains, a skinned body, face and hair split into a primitive per
// material, a face with morph targets for every expression, toon materials with pictures, spring
// chains with colliders, first-person annotations. The vertex data is zeros shared between
// accessors, so that a large model stays a small file; only its shape matters to the check.
import { glb } from "./vrm-writer";

type Json = Record<string, unknown>;

export interface ExportShape {
  version: "1.0" | "0.x";
  /** Vertices of the body, face and hair meshes. */
  body: number;
  face: number;
  hair: number;
  /** Primitives (one material each) of the body, face and hair meshes. */
  bodyParts: number;
  faceParts: number;
  hairParts: number;
  /** Morph targets of every face primitive; expressions bind them one to three at a time. */
  morphs: number;
  expressions: number;
  /** Spring chains and the joints of each. */
  chains: number;
  chainJoints: number;
  colliders: number;
  /** Pictures of `pictureSize` × `pictureSize`, used by the materials in turn. */
  pictures: number;
  pictureSize: number;
}

/** An ordinary exported character: tens of thousands of vertices, dozens of materials, a few hundred spring joints. */
export const ORDINARY: ExportShape = {
  version: "1.0",
  body: 30_000,
  face: 8_000,
  hair: 15_000,
  bodyParts: 12,
  faceParts: 8,
  hairParts: 6,
  morphs: 60,
  expressions: 60,
  chains: 40,
  chainJoints: 8,
  colliders: 30,
  pictures: 12,
  pictureSize: 2048,
};

/** A heavy export: three times the vertices, materials and spring joints of an ordinary one, and twelve 4096 × 4096 pictures. */
export const HEAVY: ExportShape = {
  ...ORDINARY,
  body: 90_000,
  face: 24_000,
  hair: 45_000,
  bodyParts: 36,
  faceParts: 24,
  hairParts: 18,
  morphs: 120,
  expressions: 120,
  chains: 120,
  chainJoints: 8,
  colliders: 90,
  pictureSize: 4096,
};

const HUMANOID: readonly [string, string | null][] = [
  ["hips", null], ["spine", "hips"], ["chest", "spine"], ["upperChest", "chest"], ["neck", "upperChest"], ["head", "neck"],
  ["leftEye", "head"], ["rightEye", "head"], ["jaw", "head"],
  ["leftShoulder", "upperChest"], ["leftUpperArm", "leftShoulder"], ["leftLowerArm", "leftUpperArm"], ["leftHand", "leftLowerArm"],
  ["rightShoulder", "upperChest"], ["rightUpperArm", "rightShoulder"], ["rightLowerArm", "rightUpperArm"], ["rightHand", "rightLowerArm"],
  ["leftUpperLeg", "hips"], ["leftLowerLeg", "leftUpperLeg"], ["leftFoot", "leftLowerLeg"], ["leftToes", "leftFoot"],
  ["rightUpperLeg", "hips"], ["rightLowerLeg", "rightUpperLeg"], ["rightFoot", "rightLowerLeg"], ["rightToes", "rightFoot"],
  ...(["left", "right"] as const).flatMap((side) =>
    ["Thumb", "Index", "Middle", "Ring", "Little"].flatMap((finger): [string, string][] => {
      const parts = finger === "Thumb" ? ["Metacarpal", "Proximal", "Distal"] : ["Proximal", "Intermediate", "Distal"];
      return parts.map((part, i) => [`${side}${finger}${part}`, i === 0 ? `${side}Hand` : `${side}${finger}${parts[i - 1]}`]);
    }),
  ),
];

const PRESETS = ["happy", "angry", "sad", "relaxed", "surprised", "aa", "ih", "ou", "ee", "oh", "blink", "blinkLeft", "blinkRight", "lookUp", "lookDown", "lookLeft", "lookRight", "neutral"];

/** The first bytes of a PNG picture whose header declares width × height. */
export function pngHeader(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(bytes.buffer).setUint32(16, width);
  new DataView(bytes.buffer).setUint32(20, height);
  return bytes;
}

export function writeExportedModel(shape: ExportShape): Uint8Array {
  const v0 = shape.version === "0.x";
  const nodes: Json[] = [];
  const bone = new Map<string, number>();
  const addNode = (name: string, parent: number | null, extra: Json = {}): number => {
    nodes.push({ name, translation: [0, parent === null ? 0.9 : 0.05, 0], ...extra });
    const index = nodes.length - 1;
    if (parent !== null) ((nodes[parent].children ??= []) as number[]).push(index);
    return index;
  };
  for (const [name, parent] of HUMANOID) bone.set(name, addNode(`J_Bip_${name}`, parent === null ? null : (bone.get(parent) as number)));
  // Spring chains: hair on the head, skirt on the hips.
  const chainRoots: number[] = [];
  const chains: number[][] = [];
  for (let c = 0; c < shape.chains; c++) {
    const chain: number[] = [];
    let parent = bone.get(c % 3 === 2 ? "hips" : "head") as number;
    for (let j = 0; j < shape.chainJoints; j++) chain.push((parent = addNode(`J_Sec_${c}_${j}`, parent)));
    chainRoots.push(chain[0]);
    chains.push(chain);
  }
  const skinJoints = Array.from(nodes.keys());

  // One buffer view per kind of data, each as long as the largest accessor of its kind; accessors share it.
  const vertices = Math.max(shape.body, shape.face, shape.hair);
  const kinds = { vec3: vertices * 12, vec2: vertices * 8, joints: vertices * 8, weights: vertices * 16, indices: vertices * 3 * 4, matrices: skinJoints.length * 64 };
  const bufferViews: Json[] = [];
  const view: Record<string, number> = {};
  let length = 0;
  for (const [kind, bytes] of Object.entries(kinds)) {
    view[kind] = bufferViews.length;
    bufferViews.push({ buffer: 0, byteOffset: length, byteLength: bytes });
    length += bytes;
  }
  const pictures: number[] = [];
  const header = pngHeader(shape.pictureSize, shape.pictureSize);
  for (let i = 0; i < shape.pictures; i++) {
    pictures.push(bufferViews.length);
    bufferViews.push({ buffer: 0, byteOffset: length, byteLength: header.length });
    length += 36;
  }
  const body = new Uint8Array(length);
  for (const at of pictures) body.set(header, bufferViews[at].byteOffset as number);
  const accessors: Json[] = [];
  const accessor = (kind: string, componentType: number, type: string, count: number, extra: Json = {}) => {
    accessors.push({ bufferView: view[kind], componentType, type, count, ...extra });
    return accessors.length - 1;
  };
  const box = { min: [-0.5, 0, -0.5], max: [0.5, 1.8, 0.5] };

  const materials: Json[] = [];
  const meshes: Json[] = [];
  const meshNodes: number[] = [];
  const part = (name: string, total: number, parts: number, morphs: number, skinned: boolean) => {
    const each = Math.floor(total / parts);
    const primitives = Array.from({ length: parts }, () => {
      const attributes: Json = {
        POSITION: accessor("vec3", 5126, "VEC3", each, box),
        NORMAL: accessor("vec3", 5126, "VEC3", each),
        TEXCOORD_0: accessor("vec2", 5126, "VEC2", each),
      };
      if (skinned) {
        attributes.JOINTS_0 = accessor("joints", 5123, "VEC4", each);
        attributes.WEIGHTS_0 = accessor("weights", 5126, "VEC4", each);
      }
      const targets = Array.from({ length: morphs }, () => ({ POSITION: accessor("vec3", 5126, "VEC3", each, box), NORMAL: accessor("vec3", 5126, "VEC3", each) }));
      materials.push(material(`${name}_${materials.length}`, materials.length));
      return { attributes, indices: accessor("indices", 5125, "SCALAR", each * 3), material: materials.length - 1, ...(morphs ? { targets } : {}) };
    });
    meshes.push({ name, primitives, ...(morphs ? { weights: new Array(morphs).fill(0), extras: { targetNames: Array.from({ length: morphs }, (_, i) => `morph${i}`) } } : {}) });
    meshNodes.push(nodes.length);
    nodes.push({ name, mesh: meshes.length - 1, skin: 0 });
    return meshes.length - 1;
  };
  const material = (name: string, index: number): Json => {
    const texture = shape.pictures ? { index: index % shape.pictures } : undefined;
    if (v0) return { name, pbrMetallicRoughness: { baseColorFactor: [1, 1, 1, 1], ...(texture ? { baseColorTexture: texture } : {}) } };
    return {
      name,
      pbrMetallicRoughness: { baseColorFactor: [1, 1, 1, 1], ...(texture ? { baseColorTexture: texture } : {}) },
      extensions: {
        VRMC_materials_mtoon: { specVersion: "1.0", shadeColorFactor: [0.8, 0.7, 0.7], ...(texture ? { shadeMultiplyTexture: texture } : {}), outlineWidthMode: "worldCoordinates", outlineWidthFactor: 0.002 },
      },
    };
  };
  part("Body", shape.body, shape.bodyParts, 0, true);
  const faceMesh = part("Face", shape.face, shape.faceParts, shape.morphs, true);
  part("Hair", shape.hair, shape.hairParts, 0, true);
  const faceNode = meshNodes[1];

  const names = Array.from({ length: shape.expressions }, (_, i) => (i < PRESETS.length ? PRESETS[i] : `custom${i}`));
  const colliderNodes = ["head", "upperChest", "hips", "leftUpperArm", "rightUpperArm", "leftUpperLeg", "rightUpperLeg", "leftLowerArm", "rightLowerArm", "neck"];
  const groups = 6;
  const json: Json = {
    asset: { version: "2.0", generator: "exported-model fixture" },
    scene: 0,
    scenes: [{ nodes: [bone.get("hips"), ...meshNodes] }],
    nodes,
    meshes,
    materials,
    skins: [{ joints: skinJoints, inverseBindMatrices: accessor("matrices", 5126, "MAT4", skinJoints.length), skeleton: bone.get("hips") }],
    accessors,
    bufferViews,
    buffers: [{ byteLength: body.length }],
    ...(shape.pictures
      ? { images: pictures.map((bufferView) => ({ bufferView, mimeType: "image/png" })), samplers: [{ magFilter: 9729, minFilter: 9987 }], textures: pictures.map((_, i) => ({ source: i, sampler: 0 })) }
      : {}),
  };
  const colliderNode = (i: number) => bone.get(colliderNodes[i % colliderNodes.length]) as number;
  const groupColliders = (g: number) => Array.from({ length: shape.colliders }, (_, i) => i).filter((i) => i % groups === g);
  if (!v0) {
    json.extensionsUsed = ["VRMC_vrm", "VRMC_materials_mtoon", "VRMC_springBone"];
    const expression = (i: number) => ({
      morphTargetBinds: Array.from({ length: 1 + (i % 3) }, (_, k) => ({ node: faceNode, index: (i + k) % shape.morphs, weight: 1 })),
      ...(i % 10 === 0 ? { materialColorBinds: [{ material: materials.length - 1, type: "color", targetValue: [1, 0, 0, 1] }] } : {}),
    });
    json.extensions = {
      VRMC_vrm: {
        specVersion: "1.0",
        meta: { name: "Exported", authors: ["Tool"], licenseUrl: "https://vrm.dev/licenses/1.0/", ...(shape.pictures ? { thumbnailImage: 0 } : {}) },
        humanoid: { humanBones: Object.fromEntries([...bone].map(([name, node]) => [name, { node }])) },
        expressions: {
          preset: Object.fromEntries(names.filter((n) => PRESETS.includes(n)).map((n) => [n, expression(names.indexOf(n))])),
          custom: Object.fromEntries(names.filter((n) => !PRESETS.includes(n)).map((n) => [n, expression(names.indexOf(n))])),
        },
        firstPerson: { meshAnnotations: meshNodes.map((node) => ({ node, type: "auto" })) },
        lookAt: { offsetFromHeadBone: [0, 0.06, 0.02], type: "bone" },
      },
      VRMC_springBone: {
        specVersion: "1.0",
        colliders: Array.from({ length: shape.colliders }, (_, i) => ({ node: colliderNode(i), shape: { sphere: { offset: [0, 0, 0], radius: 0.05 } } })),
        colliderGroups: Array.from({ length: groups }, (_, g) => ({ colliders: groupColliders(g) })),
        springs: chains.map((chain, c) => ({ joints: chain.map((node) => ({ node, hitRadius: 0.02, stiffness: 1, dragForce: 0.4 })), colliderGroups: [c % groups, (c + 1) % groups, (c + 2) % groups] })),
      },
    };
  } else {
    json.extensionsUsed = ["VRM"];
    json.extensions = {
      VRM: {
        specVersion: "0.0",
        meta: { title: "Exported", author: "Tool", ...(shape.pictures ? { texture: 0 } : {}) },
        humanoid: { humanBones: [...bone].map(([name, node]) => ({ bone: name, node, useDefaultValues: true })) },
        blendShapeMaster: {
          blendShapeGroups: names.map((name, i) => ({
            name,
            presetName: "unknown",
            binds: Array.from({ length: 1 + (i % 3) }, (_, k) => ({ mesh: faceMesh, index: (i + k) % shape.morphs, weight: 100 })),
            materialValues: i % 10 === 0 ? [{ materialName: materials[0].name, propertyName: "_Color", targetValue: [1, 0, 0, 1] }] : [],
          })),
        },
        firstPerson: { firstPersonBone: bone.get("head"), meshAnnotations: meshes.map((_, mesh) => ({ mesh, firstPersonFlag: "Auto" })) },
        secondaryAnimation: {
          colliderGroups: Array.from({ length: groups }, (_, g) => ({ node: colliderNode(g), colliders: groupColliders(g).map(() => ({ offset: { x: 0, y: 0, z: 0 }, radius: 0.05 })) })),
          // UniVRM names one chain root per bone and a group per part of the hair or skirt.
          boneGroups: Array.from({ length: 10 }, (_, g) => ({
            bones: chainRoots.filter((_, c) => c % 10 === g),
            colliderGroups: [g % groups, (g + 1) % groups, (g + 2) % groups],
            stiffiness: 1,
            dragForce: 0.4,
            center: -1,
          })),
        },
        materialProperties: materials.map((m, i) => ({ name: m.name, shader: "VRM/MToon", textureProperties: shape.pictures ? { _MainTex: i % shape.pictures, _ShadeTexture: i % shape.pictures } : {} })),
      },
    };
  }
  return glb(json, body);
}
