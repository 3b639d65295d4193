// Writers of models that pass a check counting the document's own totals but multiply their cost at
// load or every frame, of models whose references lead the loader astray, and of models the stage
// cannot show. Each starts from the fixture model or the built-in Miso 3D and changes only what
// makes it hostile.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { BUILTIN_MODELS, buildBuiltinModel } from "../../design-build/builtin-models";
import { withTempDir } from "../../package/__fixtures__/zip-tool";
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

/** The built-in Miso 3D, as the avatar window gets it. */
function miso(): { json: Json; body: Uint8Array } {
  const model = BUILTIN_MODELS.find((m) => m.id === "vask.miso3d") as (typeof BUILTIN_MODELS)[number];
  return readGlb(buildBuiltinModel(model)) as { json: Json; body: Uint8Array };
}

/** The node of Miso 3D whose mesh draws the most vertices, and that count. */
function largestMeshNode(json: Json): number {
  const vertices = (node: Json) => (node.mesh === undefined ? 0 : json.meshes[node.mesh].primitives.reduce((sum: number, p: Json) => sum + json.accessors[p.attributes.POSITION].count, 0));
  return json.nodes.reduce((best: number, node: Json, i: number) => (vertices(node) > vertices(json.nodes[best]) ? i : best), 0);
}

/** Miso 3D with its largest mesh drawn `instances` times (EXT_mesh_gpu_instancing), the translations zeros the loader makes. */
export function instancedMiso(instances: number): Uint8Array {
  const { json, body } = miso();
  const node = json.nodes[largestMeshNode(json)];
  node.extensions = { ...node.extensions, EXT_mesh_gpu_instancing: { attributes: { TRANSLATION: zeroed(json, "VEC3", instances) } } };
  json.extensionsUsed.push("EXT_mesh_gpu_instancing");
  return glb(json, body);
}

/** Miso 3D with `picture` on its first material. */
export function misoWithPicture(picture: Uint8Array, mimeType: string, change: (json: Json) => void = () => {}): Uint8Array {
  const { json, body } = miso();
  const added = appendView(json, body, picture);
  json.images = [{ bufferView: added.view, mimeType }];
  json.textures = [{ source: 0 }];
  json.materials[0].pbrMetallicRoughness = { ...json.materials[0].pbrMetallicRoughness, baseColorTexture: { index: 0 } };
  change(json);
  return glb(json, added.body);
}

/** A JPEG picture with `scans` more scans before its end, each without data: the decoder still visits every block for each. */
export function withEmptyScans(jpeg: Uint8Array, scans: number): Uint8Array {
  if (jpeg[jpeg.length - 2] !== 0xff || jpeg[jpeg.length - 1] !== 0xd9) throw new Error("expected a JPEG picture ending with its end marker");
  // A scan of the first component's AC coefficients 1 to 63: header length 8, one component, tables 0.
  const scan = [0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3f, 0x00];
  const out = new Uint8Array(jpeg.length + scans * scan.length);
  out.set(jpeg.subarray(0, jpeg.length - 2));
  for (let i = 0; i < scans; i++) out.set(scan, jpeg.length - 2 + i * scan.length);
  out.set([0xff, 0xd9], out.length - 2);
  return out;
}

/**
 * Miso 3D with a number the JSON text writes beyond a double's range (1e400, which reads as
 * infinity) put where `place` puts the marker `MARK` in the document.
 */
export function misoWithHugeNumber(place: (json: Json, mark: number) => void): Uint8Array {
  const MARK = 987654321;
  const { json, body } = miso();
  place(json, MARK);
  const bytes = glb(json, body);
  // The marker and "1e400" padded with spaces have the same length, so the chunk keeps its length.
  const text = new TextDecoder().decode(bytes.subarray(20, 20 + new DataView(bytes.buffer).getUint32(12, true)));
  const at = text.indexOf(String(MARK));
  if (at < 0 || text.indexOf(String(MARK), at + 1) >= 0) throw new Error("the marker must appear once");
  bytes.set(new TextEncoder().encode("1e400    "), 20 + at);
  return bytes;
}

export const misoNode = (json: Json, name: string): Json => json.nodes.find((n: Json) => n.name === name);

/** A progressive JPEG picture of size × size pixels as libjpeg writes it (through ImageMagick). */
export function progressiveJpeg(size: number, colourSpace = "sRGB"): Uint8Array {
  return withTempDir((dir) => {
    const out = join(dir, "p.jpg");
    execFileSync("convert", ["-size", `${size}x${size}`, "plasma:", "-colorspace", colourSpace, "-interlace", "JPEG", out]);
    return new Uint8Array(readFileSync(out));
  });
}

/** The fixture model with a primitive compressed with Draco, the extension listed as used and required. */
export function dracoRequired(): Uint8Array {
  const { json, body } = fixture();
  const draco = "KHR_draco_mesh_compression";
  json.extensionsUsed.push(draco);
  json.extensionsRequired = [draco];
  primitiveOf(json, "Face").extensions = { [draco]: { bufferView: 0, attributes: { POSITION: 0 } } };
  return glb(json, body);
}

/** The fixture model with a buffer view compressed with meshopt, the extension listed as used and required. */
export function meshoptRequired(): Uint8Array {
  const { json, body } = fixture();
  const meshopt = "EXT_meshopt_compression";
  json.extensionsUsed.push(meshopt);
  json.extensionsRequired = [meshopt];
  const view = json.bufferViews[json.accessors[primitiveOf(json, "Face").indices].bufferView];
  view.extensions = { [meshopt]: { buffer: 0, byteOffset: view.byteOffset ?? 0, byteLength: view.byteLength, byteStride: 2, count: view.byteLength / 2, mode: "INDICES" } };
  return glb(json, body);
}

/** The fixture model with two node constraints, each following the other's node. */
export function constraintLoop(): Uint8Array {
  const { json, body } = fixture();
  const [a, b] = addChildren(json, nodeNamed(json, "J_head"), [{ name: "Ear L" }, { name: "Ear R" }]);
  const rotation = (source: number) => ({ VRMC_node_constraint: { specVersion: "1.0", constraint: { rotation: { source, weight: 1 } } } });
  json.nodes[a].extensions = rotation(b);
  json.nodes[b].extensions = rotation(a);
  json.extensionsUsed.push("VRMC_node_constraint");
  return glb(json, body);
}

/** The fixture model without its humanoid. */
export function withoutHumanoid(): Uint8Array {
  const { json, body } = fixture();
  delete json.extensions.VRMC_vrm.humanoid;
  return glb(json, body);
}

/** The fixture model declaring a VRM version three-vrm does not read. */
export function unknownVrmVersion(version = "2.0"): Uint8Array {
  const { json, body } = fixture();
  json.extensions.VRMC_vrm.specVersion = version;
  return glb(json, body);
}
