// Writers of models that pass a check counting the document's own totals but multiply their cost at
// load or every frame, and of models whose references lead the loader astray. Each starts from the
// fixture model and changes only what makes it hostile.
import { appendView, glb, readGlb, writeVrm } from "./vrm-writer";

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

function fixture(version: "1.0" | "0.x" = "1.0"): { json: Json; body: Uint8Array } {
  return readGlb(writeVrm({ version, expressions: ["happy", "sad"] })) as { json: Json; body: Uint8Array };
}

export const nodeNamed = (json: Json, name: string): number => json.nodes.findIndex((n: Json) => n.name === name);
/** The first primitive of the fixture's mesh of that name. */
export const primitiveOf = (json: Json, mesh: string): Json => json.meshes.find((m: Json) => m.name === mesh).primitives[0];

/** Adds the nodes as children of `parent`; gives their indices. */
export function addChildren(json: Json, parent: number, children: Json[]): number[] {
  const first = json.nodes.length;
  json.nodes.push(...children);
  const added = children.map((_, i) => first + i);
  json.nodes[parent].children = [...(json.nodes[parent].children ?? []), ...added];
  return added;
}

/** An accessor the loader fills with zeros: it costs nothing in the file. */
function zeroed(json: Json, type: string, count: number, componentType = 5126): number {
  json.accessors.push({ componentType, type, count });
  return json.accessors.length - 1;
}

/** One mesh of `vertices` vertices (skinned when asked) shown by `nodes` nodes under the hips. */
export function manyNodesOneMesh(vertices: number, nodes: number, skinned = false): Uint8Array {
  const { json, body } = fixture();
  const attributes: Json = { POSITION: zeroed(json, "VEC3", vertices) };
  if (skinned) {
    attributes.JOINTS_0 = zeroed(json, "VEC4", vertices, 5121);
    attributes.WEIGHTS_0 = zeroed(json, "VEC4", vertices);
  }
  json.meshes.push({ name: "Crowd", primitives: [{ attributes }] });
  const mesh = json.meshes.length - 1;
  addChildren(json, nodeNamed(json, "J_hips"), Array.from({ length: nodes }, () => (skinned ? { mesh, skin: 0 } : { mesh })));
  return glb(json, body);
}

/** VRM 0.x collider groups on the hips holding `colliders` colliders that no spring uses. */
export function unusedColliders(colliders: number, groups = 100): Uint8Array {
  const { json, body } = fixture("0.x");
  const hips = nodeNamed(json, "J_hips");
  const each = Math.ceil(colliders / groups);
  json.extensions.VRM.secondaryAnimation.colliderGroups = Array.from({ length: groups }, () => ({ node: hips, colliders: Array.from({ length: each }, () => ({})) }));
  return glb(json, body);
}

/** `binds` morph-target binds of one expression on a node whose mesh has `primitives` primitives. */
export function bindsOnManyPrimitives(binds: number, primitives: number): Uint8Array {
  const { json, body } = fixture();
  const positions = zeroed(json, "VEC3", 3);
  const delta = zeroed(json, "VEC3", 3);
  json.meshes.push({ name: "Layers", primitives: Array.from({ length: primitives }, () => ({ attributes: { POSITION: positions }, targets: [{ POSITION: delta }] })), weights: [0] });
  const [node] = addChildren(json, nodeNamed(json, "J_head"), [{ name: "Layers", mesh: json.meshes.length - 1 }]);
  json.extensions.VRMC_vrm.expressions.custom.heavy = { morphTargetBinds: Array.from({ length: binds }, () => ({ node, index: 0, weight: 1 })) };
  return glb(json, body);
}

/**
 * `springs` springs of `joints` joints, all on the hips, with `colliders` colliders on the hips that
 * no spring tests: every frame each joint updates all that lies below the hips, colliders included.
 */
export function springsOnTheHips(springs: number, joints: number, colliders: number): Uint8Array {
  const { json, body } = fixture();
  const hips = nodeNamed(json, "J_hips");
  json.extensionsUsed.push("VRMC_springBone");
  json.extensions.VRMC_springBone = {
    specVersion: "1.0",
    colliders: Array.from({ length: colliders }, () => ({ node: hips, shape: { sphere: { radius: 0.1 } } })),
    colliderGroups: [{ colliders: Array.from({ length: colliders }, (_, i) => i) }],
    springs: Array.from({ length: springs }, () => ({ joints: Array.from({ length: joints }, () => ({ node: hips })), colliderGroups: [] })),
  };
  return glb(json, body);
}

/** A VRM 0.x bone group that names the hips `times` times: each moves the whole body. */
export function boneGroupNamingTheHips(times: number): Uint8Array {
  const { json, body } = fixture("0.x");
  const hips = nodeNamed(json, "J_hips");
  json.extensions.VRM.secondaryAnimation.boneGroups = [{ bones: Array.from({ length: times }, () => hips), colliderGroups: [], stiffiness: 1, dragForce: 0.4 }];
  return glb(json, body);
}

/** The face's indices in a buffer view with a stride, the words between them 0xFFFFFFFE. */
export function stridedIndices(): Uint8Array {
  const { json, body } = fixture();
  const face = primitiveOf(json, "Face");
  const count = json.accessors[face.indices].count as number;
  const words = new Uint32Array(count * 2).fill(0xfffffffe);
  for (let i = 0; i < count; i++) words[i * 2] = i % 8;
  const added = appendView(json, body, new Uint8Array(words.buffer));
  json.bufferViews[added.view].byteStride = 8;
  json.accessors.push({ bufferView: added.view, componentType: 5125, type: "SCALAR", count });
  face.indices = json.accessors.length - 1;
  return glb(json, added.body);
}

/**
 * The first root node (the hips, with the skinned body's skeleton) listed `times` times: by the scene,
 * or by as many scenes (the loader builds every scene, copying the tree for each after the first).
 */
export function rootListedAgain(times: number, scenes = false): Uint8Array {
  const { json, body } = fixture();
  const root = json.scenes[0].nodes[0];
  if (scenes) json.scenes.push(...Array.from({ length: times - 1 }, () => ({ nodes: [root] })));
  else json.scenes[0].nodes.push(...Array.from({ length: times - 1 }, () => root));
  return glb(json, body);
}

/** `count` extra attributes of `elements` four-float elements each, none in the file. */
export function zeroedAttributes(count: number, elements: number): Uint8Array {
  const { json, body } = fixture();
  const face = primitiveOf(json, "Face");
  for (let i = 0; i < count; i++) face.attributes[`_EXTRA${i}`] = zeroed(json, "VEC4", elements);
  return glb(json, body);
}

/** The face's primitive repeated `times` times: each copy outlines the one geometry they share, and each draws all the outlines. */
export function primitiveRepeated(times: number): Uint8Array {
  const { json, body } = fixture();
  const face = json.meshes.find((m: Json) => m.name === "Face");
  face.primitives = Array.from({ length: times }, () => structuredClone(face.primitives[0]));
  return glb(json, body);
}

/** The body's first JOINTS_0 value names joint `joint` of a skin with fewer. */
export function jointPastTheSkin(joint = 7): Uint8Array {
  const { json, body } = fixture();
  const primitive = primitiveOf(json, "Body");
  const view = json.bufferViews[json.accessors[primitive.attributes.JOINTS_0].bufferView];
  new DataView(body.buffer, body.byteOffset).setUint16(view.byteOffset, joint, true);
  return glb(json, body);
}

/** The humanoid's bones in a tree that no scene lists: the scene holds only the body. */
export function skeletonOutsideTheScene(): Uint8Array {
  const { json, body } = fixture();
  json.scenes[0].nodes = [nodeNamed(json, "Body")];
  return glb(json, body);
}

/** One animation of `channels` channels moving the morph weights of a node whose mesh has `primitives` primitives. */
export function weightsAnimatedOnManyPrimitives(channels: number, primitives: number): Uint8Array {
  const { json, body: fixtureBody } = fixture();
  let body = fixtureBody;
  // Each primitive its own geometry: primitives sharing one would be refused for their outlines.
  const layer = () => ({ attributes: { POSITION: zeroed(json, "VEC3", 3) }, targets: [{ POSITION: zeroed(json, "VEC3", 3) }] });
  json.meshes.push({ name: "Layers", primitives: Array.from({ length: primitives }, layer), weights: [0] });
  const [node] = addChildren(json, nodeNamed(json, "J_head"), [{ name: "Layers", mesh: json.meshes.length - 1 }]);
  const keys = (values: number[], extra: Json) => {
    const added = appendView(json, body, new Uint8Array(new Float32Array(values).buffer));
    body = added.body;
    json.accessors.push({ bufferView: added.view, componentType: 5126, type: "SCALAR", count: values.length, ...extra });
    return json.accessors.length - 1;
  };
  const input = keys([0, 1], { min: [0], max: [1] });
  const output = keys([0, 1], {});
  json.animations = [{ samplers: [{ input, output }], channels: Array.from({ length: channels }, () => ({ sampler: 0, target: { node, path: "weights" } })) }];
  return glb(json, body);
}
