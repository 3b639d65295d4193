// The VRM extensions (1.0 and 0.x) as three-vrm builds them: the references it follows, and what its
// colliders, spring joints, expressions, first-person annotations and node constraints cost, once
// while loading and every frame.
import { entries, isObject, members, numbers, path, reference, references, refuse, whole, type Json } from "./glb-json";
import { readConstraints } from "./glb-constraints";
import { mustBeShown, type MeshCost, type SceneInfo } from "./glb-scene";
import { add, GLB_TOTALS, type GlbTotals } from "./glb-totals";

/** What the VRM parts are read against. */
export interface VrmContext {
  scene: SceneInfo;
  meshes: readonly MeshCost[];
  materials: readonly Json[];
}

/** A reference that may also be -1, which some exporters write for "none". */
function optionalNode(value: unknown, length: number, what: string): number | undefined {
  return value === undefined || value === -1 ? undefined : reference(value, length, what);
}

/** Per node the objects spring joints may stand on, and what walking from them costs. */
interface SpringTree {
  /** Per node the objects its tree holds once colliders are added. */
  objects: Float64Array;
  /** Per node: the scene's group, then each ancestor and the node itself, each with the joints on it. */
  ancestry: Float64Array;
  /** The ancestry of a node's parent (the scene's group alone for a root). */
  parentAncestry(node: number): number;
  /** Per node the objects a joint on it updates below it, up to the next node with joints. */
  below: Float64Array;
  /** Per node the sum of `below` over its tree's nodes. */
  belowInTree: Float64Array;
  /** Per node the sum of the parents' ancestry over every object of its tree. */
  ancestryInTree: Float64Array;
}

function springTree(scene: SceneInfo, colliders: Float64Array, joints: Float64Array): SpringTree {
  const { parent, topDown, own } = scene;
  const count = scene.nodes.length;
  const ancestry = new Float64Array(count);
  const parentAncestry = (node: number) => (parent[node] === -1 ? 1 : ancestry[parent[node]]);
  for (const node of topDown) ancestry[node] = parentAncestry(node) + 1 + joints[node];
  const leaves = (node: number) => own[node] - 1 + colliders[node];
  const objects = new Float64Array(count);
  const below = new Float64Array(count);
  const belowInTree = new Float64Array(count);
  const ancestryInTree = new Float64Array(count);
  for (const node of topDown) {
    objects[node] = 1 + leaves(node);
    below[node] = leaves(node);
    ancestryInTree[node] = parentAncestry(node) + leaves(node) * ancestry[node];
  }
  for (let i = topDown.length - 1; i >= 0; i--) {
    const node = topDown[i];
    belowInTree[node] += below[node];
    const up = parent[node];
    if (up === -1) continue;
    objects[up] += objects[node];
    below[up] += 1 + (joints[node] > 0 ? 0 : below[node]);
    belowInTree[up] += belowInTree[node];
    ancestryInTree[up] += ancestryInTree[node];
  }
  return { objects, ancestry, parentAncestry, below, belowInTree, ancestryInTree };
}

/** Colliders of both versions, by node; every one is made, used or not. */
function readColliders(doc: Json, nodes: number, totals: GlbTotals) {
  const perNode = new Float64Array(nodes);
  const v1 = entries(path(doc, "extensions", "VRMC_springBone"), "colliders", GLB_TOTALS.colliders).map((collider) => {
    const node = reference(collider.node, nodes, "a collider's node");
    perNode[node]++;
    return node;
  });
  add(totals, "colliders", v1.length);
  const v1Groups = entries(path(doc, "extensions", "VRMC_springBone"), "colliderGroups", GLB_TOTALS.colliders).map((group) =>
    references(group, "colliders", v1.length),
  );
  const v0Groups = entries(path(doc, "extensions", "VRM", "secondaryAnimation"), "colliderGroups", GLB_TOTALS.colliders).map((group) => {
    const node = reference(group.node, nodes, "a collider group's node");
    const count = entries(group, "colliders", GLB_TOTALS.colliders).length;
    add(totals, "colliders", count);
    perNode[node] += count;
    return { node, count };
  });
  return { perNode, v1, v1Groups, v0Groups };
}

/** Spring joints of both versions: what they make, test and update every frame, and what ordering them costs. */
function readSprings(doc: Json, scene: SceneInfo, totals: GlbTotals): void {
  const nodes = scene.nodes.length;
  const colliders = readColliders(doc, nodes, totals);
  const joints = new Float64Array(nodes);

  // VRM 1.0: each joint but the last of a spring moves its node toward the next.
  const v1 = entries(path(doc, "extensions", "VRMC_springBone"), "springs", GLB_TOTALS.springJoints).map((spring) => {
    const bones = entries(spring, "joints", GLB_TOTALS.springJoints).map((joint) => reference(joint.node, nodes, "a spring joint's node")).slice(0, -1);
    add(totals, "springJoints", bones.length);
    for (const bone of bones) joints[bone]++;
    optionalNode(spring.center, nodes, "a spring's center");
    return { bones, groups: references(spring, "colliderGroups", colliders.v1Groups.length) };
  });

  // VRM 0.x: a group makes a joint of every object below each bone it names, colliders included.
  const named = new Float64Array(nodes);
  const v0 = entries(path(doc, "extensions", "VRM", "secondaryAnimation"), "boneGroups", GLB_TOTALS.springJoints).map((group) => {
    const bones = references(group, "bones", nodes);
    for (const bone of bones) named[bone]++;
    optionalNode(group.center, nodes, "a bone group's center");
    return { bones, groups: references(group, "colliderGroups", colliders.v0Groups.length) };
  });
  for (const node of scene.topDown) {
    const up = scene.parent[node];
    named[node] += up === -1 ? 0 : named[up];
  }
  for (let node = 0; node < nodes; node++) joints[node] += named[node];
  const tree = springTree(scene, colliders.perNode, joints);

  const colliderAncestry = (node: number) => tree.ancestry[node] + 1;
  const v1Tests = colliders.v1Groups.map((group) => group.length);
  const v1Walks = colliders.v1Groups.map((group) => group.reduce((sum, collider) => sum + colliderAncestry(colliders.v1[collider]), 0));
  const v0Tests = colliders.v0Groups.map((group) => group.count);
  const v0Walks = colliders.v0Groups.map((group) => group.count * colliderAncestry(group.node));
  const sum = (list: readonly number[], indices: readonly number[]) => indices.reduce((total, i) => total + list[i], 0);

  for (const { bones, groups } of v1) {
    const tests = sum(v1Tests, groups);
    const walks = sum(v1Walks, groups);
    for (const bone of bones) {
      add(totals, "springWork", 1 + tests + tree.below[bone]);
      add(totals, "setupWork", tree.parentAncestry(bone) + walks);
    }
  }
  for (const { bones, groups } of v0) {
    const tests = sum(v0Tests, groups);
    const walks = sum(v0Walks, groups);
    for (const bone of bones) {
      const made = tree.objects[bone];
      add(totals, "springJoints", made);
      add(totals, "springWork", made * (1 + tests) + tree.belowInTree[bone]);
      add(totals, "setupWork", made * walks + tree.ancestryInTree[bone]);
    }
  }
}

/** Who shows each mesh and material: what expression binds and first-person annotations look through. */
interface MeshUses {
  /** Per mesh the nodes that show it. */
  nodes: Float64Array;
  /** Per mesh the objects of the trees of the nodes that show it. */
  objects: Float64Array;
  /** Per material how many primitives show it, over every copy of every node. */
  materials: Float64Array;
}

function meshUses(context: VrmContext): MeshUses {
  const { scene, meshes, materials } = context;
  const uses = { nodes: new Float64Array(meshes.length), objects: new Float64Array(meshes.length), materials: new Float64Array(materials.length) };
  for (let node = 0; node < scene.nodes.length; node++) {
    const mesh = scene.mesh[node];
    if (mesh === -1) continue;
    uses.nodes[mesh]++;
    uses.objects[mesh] += scene.subtree[node];
    for (const material of meshes[mesh].materials) if (material >= 0) uses.materials[material] += scene.copies[node];
  }
  return uses;
}

/** Expressions of both versions: what finding their binds costs, and what applying them costs every frame. */
function readExpressions(doc: Json, context: VrmContext, uses: MeshUses, totals: GlbTotals): void {
  const { scene, meshes, materials } = context;
  const primitivesOf = (node: number) => (scene.mesh[node] === -1 ? 0 : meshes[scene.mesh[node]].primitives);
  // Material binds walk the scene's objects and every material slot (a toon material's outline is a copy per primitive).
  const sceneObjects = totals.objects;
  const slots = 2 * totals.drawnPrimitives;
  const materialBind = (value: unknown) => {
    const material = reference(value, materials.length, "an expression's material");
    add(totals, "expressionWork", 1 + uses.materials[material]);
    add(totals, "setupWork", slots);
  };

  const v1 = path(doc, "extensions", "VRMC_vrm", "expressions");
  const v1Expressions = [...members(v1, "preset", GLB_TOTALS.expressions), ...members(v1, "custom", GLB_TOTALS.expressions)];
  add(totals, "expressions", v1Expressions.length);
  for (const expression of v1Expressions) {
    for (const bind of entries(expression, "morphTargetBinds", GLB_TOTALS.expressionWork)) {
      const node = reference(bind.node, scene.nodes.length, "an expression's node");
      // three-vrm reads the primitives of the node's mesh, which it must have.
      if (scene.mesh[node] === -1) refuse("an expression binds a node without a mesh");
      whole(bind.index, "a morph target bind's index");
      add(totals, "expressionWork", 1 + primitivesOf(node));
      add(totals, "setupWork", scene.subtree[node]);
    }
    const colour = entries(expression, "materialColorBinds", GLB_TOTALS.expressionWork);
    const texture = entries(expression, "textureTransformBinds", GLB_TOTALS.expressionWork);
    // three-vrm reads these values in promises it does not wait for: a wrong one would throw unseen.
    for (const bind of colour) numbers(bind.targetValue, 3, "a material colour bind's value");
    for (const bind of texture) for (const key of ["scale", "offset"]) if (bind[key] !== undefined) numbers(bind[key], 2, "a texture transform bind's value");
    if (colour.length + texture.length > 0) add(totals, "setupWork", sceneObjects);
    for (const bind of [...colour, ...texture]) materialBind(bind.material);
  }

  // A material value names materials: each shared one and its outline copy per primitive.
  const byName = new Map<unknown, number>();
  materials.forEach((material, index) => {
    const name = material.name;
    const names = new Set([name, typeof name === "string" ? name.replace(/ \(Outline\)$/, "") : name]);
    for (const key of names) byName.set(key, (byName.get(key) ?? 0) + 1 + uses.materials[index]);
  });
  const v0 = entries(path(doc, "extensions", "VRM", "blendShapeMaster"), "blendShapeGroups", GLB_TOTALS.expressions);
  add(totals, "expressions", v0.length);
  for (const group of v0) {
    // A bind names a mesh: each looks through all nodes for the ones showing it.
    for (const bind of entries(group, "binds", GLB_TOTALS.expressionWork)) {
      const mesh = reference(bind.mesh, meshes.length, "a blend shape's mesh");
      whole(bind.index, "a blend shape bind's index");
      add(totals, "expressionWork", 1 + uses.nodes[mesh] * meshes[mesh].primitives);
      add(totals, "setupWork", scene.nodes.length + uses.objects[mesh]);
    }
    for (const value of entries(group, "materialValues", GLB_TOTALS.expressionWork)) {
      if (value.targetValue !== undefined) numbers(value.targetValue, 3, "a material value");
      const matches = byName.get(value.materialName) ?? 0;
      add(totals, "expressionWork", 1 + matches);
      add(totals, "setupWork", sceneObjects + matches * matches);
    }
  }
}

/** First-person annotations: the loader gathers every mesh node's primitives and looks each up in the list. */
function readFirstPerson(doc: Json, context: VrmContext, uses: MeshUses, totals: GlbTotals): void {
  const { scene, meshes } = context;
  const v1 = entries(path(doc, "extensions", "VRMC_vrm", "firstPerson"), "meshAnnotations", GLB_TOTALS.nodes);
  for (const annotation of v1) reference(annotation.node, scene.nodes.length, "a first-person annotation's node");
  const v0Person = path(doc, "extensions", "VRM", "firstPerson");
  const v0 = entries(v0Person, "meshAnnotations", GLB_TOTALS.nodes);
  for (const annotation of v0) optionalNode(annotation.mesh, meshes.length, "a first-person annotation's mesh");
  if (isObject(v0Person)) optionalNode(v0Person.firstPersonBone, scene.nodes.length, "the first-person bone");
  const sum = (list: Float64Array) => list.reduce((total, value) => total + value, 0);
  const meshNodes = sum(uses.nodes);
  const walked = sum(uses.objects);
  add(totals, "setupWork", walked + meshNodes * (v1.length + v0.length));
}

/** The humanoid's bones: each must be a node of the scene that is shown. */
function readHumanoid(doc: Json, scene: SceneInfo): void {
  for (const bone of members(path(doc, "extensions", "VRMC_vrm", "humanoid"), "humanBones", GLB_TOTALS.nodes))
    mustBeShown(scene, reference(bone.node, scene.nodes.length, "a humanoid bone's node"), "a humanoid bone");
  for (const bone of entries(path(doc, "extensions", "VRM", "humanoid"), "humanBones", GLB_TOTALS.nodes)) {
    // The loader passes over a bone without a node or with a negative one.
    if (bone.node === undefined || bone.bone === undefined || (typeof bone.node === "number" && bone.node < 0)) continue;
    mustBeShown(scene, reference(bone.node, scene.nodes.length, "a humanoid bone's node"), "a humanoid bone");
  }
}

// Where the loader reads a material's textures: its own keys, its metallic-roughness block, and the
// material extensions three.js and three-vrm read (each texture named at the extension's top level).
// Extras and other extensions are passed on unread.
const CORE_TEXTURES = ["normalTexture", "occlusionTexture", "emissiveTexture"];
const PBR_TEXTURES = ["baseColorTexture", "metallicRoughnessTexture"];

/**
 * The textures the materials use (toon and VRM 0.x material properties included), which the loader
 * decodes; the meta's thumbnail is checked but not decoded.
 */
export function texturesUsed(doc: Json, materials: readonly Json[], textures: number, images: number): Set<number> {
  const used = new Set<number>();
  const texture = (index: unknown) => used.add(reference(index, textures, "a material's texture"));
  for (const material of materials) {
    for (const key of CORE_TEXTURES) if (material[key] !== undefined) texture(path(material, key, "index"));
    for (const key of PBR_TEXTURES) if (path(material, "pbrMetallicRoughness", key) !== undefined) texture(path(material, "pbrMetallicRoughness", key, "index"));
    const extensions = isObject(material.extensions) ? material.extensions : {};
    for (const name in extensions) {
      const extension = extensions[name];
      if (!isObject(extension) || !(name.startsWith("KHR_materials_") || name === "VRMC_materials_mtoon")) continue;
      for (const key in extension) if (key.endsWith("Texture") && extension[key] !== undefined) texture(path(extension[key], "index"));
    }
  }
  for (const properties of entries(path(doc, "extensions", "VRM"), "materialProperties", GLB_TOTALS.materials)) {
    const textureProperties = properties.textureProperties;
    if (isObject(textureProperties)) for (const index of Object.values(textureProperties)) texture(index);
  }
  const thumbnail = path(doc, "extensions", "VRMC_vrm", "meta", "thumbnailImage");
  if (thumbnail !== undefined) reference(thumbnail, images, "the thumbnail");
  const v0Thumbnail = path(doc, "extensions", "VRM", "meta", "texture");
  if (v0Thumbnail !== undefined && v0Thumbnail !== -1) reference(v0Thumbnail, textures, "the thumbnail");
  return used;
}

/** Checks the VRM parts' references and adds what they make and cost. */
export function readVrm(doc: Json, context: VrmContext, totals: GlbTotals): void {
  readHumanoid(doc, context.scene);
  const uses = meshUses(context);
  readExpressions(doc, context, uses, totals);
  readFirstPerson(doc, context, uses, totals);
  readSprings(doc, context.scene, totals);
  readConstraints(doc, context.scene, totals);
  add(totals, "objects", totals.colliders + totals.springJoints + totals.expressions);
}
