// The node trees of a glTF document as the loader builds them: every node once, and again for every
// further scene that lists its tree (each such listing is a deep copy), each node showing every
// primitive of its mesh as an object of its own. What they cost is summed over those copies.
import { INSTANCE_MATRIX_BYTES } from "./glb-instancing";
import { entries, numbers, optionalReference, path, reference, references, refuse, textName, type Json } from "./glb-json";
import { add, GLB_TOTALS, type GlbTotals } from "./glb-totals";

/** What one mesh of the document costs each time a node shows it. */
export interface MeshCost {
  primitives: number;
  /** Draws a frame: per primitive the primitives that share its geometry (one each when none do). */
  draws: number;
  /** Per primitive its vertex count, or its index count when that is smaller: what trimming keeps. */
  vertices: number;
  /** Per primitive its index count, or its vertex count when it has no indices: what a frame draws. */
  indices: number;
  /** The JOINTS_0 accessors of its primitives; undefined when a primitive lacks JOINTS_0 or WEIGHTS_0. */
  joints: number[] | undefined;
  /** Per primitive its material (-1 for none). */
  materials: number[];
}

/** The node trees, as the VRM extensions' costs are worked out from them. */
export interface SceneInfo {
  readonly nodes: readonly Json[];
  /** Per node its parent, or -1. */
  readonly parent: Int32Array;
  /** Per node its depth, 1 for a root. */
  readonly depth: Int32Array;
  /** The nodes, parents before their children. */
  readonly topDown: readonly number[];
  /** Per node its mesh, or -1. */
  readonly mesh: Int32Array;
  /** Per node the objects it adds to the tree: itself and its mesh's primitives. */
  readonly own: Float64Array;
  /** Per node the objects of its tree, itself included (each node counted once). */
  readonly subtree: Float64Array;
  /** Per node whether the tree the loader shows (the default scene's) holds it. */
  readonly shown: Uint8Array;
  /** Per node how many times it is built: once, or once per scene that lists its tree. */
  readonly copies: Float64Array;
}

/** The objects a mesh adds to its node: one per primitive, and a group holding several. */
export const meshObjects = (primitives: number): number => (primitives > 1 ? primitives + 1 : primitives);

/** The lists the loader poses a node with, and how many numbers it reads of each. */
const POSE = [["translation", 3], ["rotation", 4], ["scale", 3], ["matrix", 16], ["weights", 0]] as const;

/** Refuses a node whose pose is not numbers enough: what the loader reads past them leaves it nowhere, drawing nothing. */
function readPose(node: Json): void {
  for (const [key, length] of POSE) if (node[key] !== undefined) numbers(node[key], length, `a node's ${key}`);
}

/** Parents and depths; refuses a node with two parents and a tree deeper than `maxDepth` (a loop counts as too deep). */
function readTree(nodes: readonly Json[], maxDepth: number): { parent: Int32Array; depth: Int32Array; topDown: number[] } {
  const parent = new Int32Array(nodes.length).fill(-1);
  nodes.forEach((node, index) => {
    for (const child of references(node, "children", nodes.length)) {
      if (parent[child] !== -1 || child === index) refuse("a node has more than one parent");
      parent[child] = index;
    }
  });
  // Depth by walking up to a root or a node whose depth is known: a loop of nodes never reaches
  // one and so counts as too deep.
  const depth = new Int32Array(nodes.length);
  for (let start = 0; start < nodes.length; start++) {
    const chain: number[] = [];
    let at = start;
    while (at !== -1 && depth[at] === 0) {
      chain.push(at);
      if (chain.length > maxDepth) refuse("the node tree is too deep");
      at = parent[at];
    }
    let level = at === -1 ? 0 : depth[at];
    if (level + chain.length > maxDepth) refuse("the node tree is too deep");
    for (let i = chain.length - 1; i >= 0; i--) depth[chain[i]] = ++level;
  }
  const topDown = Array.from(nodes.keys()).sort((a, b) => depth[a] - depth[b]);
  return { parent, depth, topDown };
}

/**
 * How many times each tree is built, and which trees the default scene shows. A scene lists root
 * nodes, each once; the loader builds every scene, copying a tree for each scene after the first.
 */
function readScenes(doc: Json, parent: Int32Array, most: number): { listings: Float64Array; shownRoots: Set<number> } {
  const scenes = entries(doc, "scenes", most);
  if (scenes.length === 0) refuse("no scene");
  const shown = doc.scene === undefined ? 0 : reference(doc.scene, scenes.length, "the scene");
  const listings = new Float64Array(parent.length);
  let shownRoots = new Set<number>();
  scenes.forEach((scene, index) => {
    textName(scene, "a scene");
    const listed = references(scene, "nodes", parent.length);
    const roots = new Set(listed);
    if (roots.size !== listed.length) refuse("a scene lists a node twice");
    for (const root of roots) {
      if (parent[root] !== -1) refuse("a scene lists a node that has a parent");
      listings[root]++;
    }
    if (index === shown) shownRoots = roots;
  });
  return { listings, shownRoots };
}

/**
 * Reads the nodes and scenes; adds the objects, primitives, vertices and indices every copy of every
 * node makes (each instance of an instanced one drawn), and the skin work. Every JOINTS_0 value of a
 * skinned mesh must name a joint of each skin it is shown with: `largestJoint` reads an accessor's
 * largest value.
 */
export function readScene(
  doc: Json,
  meshes: readonly MeshCost[],
  skinJoints: readonly number[],
  instances: Float64Array,
  largestJoint: (accessor: number) => number,
  totals: GlbTotals,
): SceneInfo {
  const nodes = entries(doc, "nodes", GLB_TOTALS.nodes);
  totals.nodes = nodes.length;
  const { parent, depth, topDown } = readTree(nodes, GLB_TOTALS.nodeDepth);
  for (const node of topDown) totals.nodeDepth = Math.max(totals.nodeDepth, depth[node]);
  const { listings, shownRoots } = readScenes(doc, parent, GLB_TOTALS.nodes);

  const cameraList = entries(doc, "cameras", GLB_TOTALS.nodes);
  const lightList = entries(path(doc, "extensions", "KHR_lights_punctual"), "lights", GLB_TOTALS.nodes);
  for (const named of [...cameraList, ...lightList]) textName(named, "a camera or light");
  const cameras = cameraList.length;
  const lights = lightList.length;
  const copies = new Float64Array(nodes.length);
  const shown = new Uint8Array(nodes.length);
  for (const node of topDown) {
    const up = parent[node];
    copies[node] = up === -1 ? Math.max(1, listings[node]) : copies[up];
    shown[node] = up === -1 ? Number(shownRoots.has(node)) : shown[up];
  }

  const mesh = new Int32Array(nodes.length).fill(-1);
  const own = new Float64Array(nodes.length);
  const skinnedWith = new Map<number, number>();
  const skinned = new Set<number>();
  const unskinned = new Set<number>();
  let skinnedPrimitives = 0;
  let skinnedJoints = 0;
  nodes.forEach((node, index) => {
    readPose(node);
    textName(node, "a node");
    const at = optionalReference(node.mesh, meshes.length, "a node's mesh");
    const skin = optionalReference(node.skin, skinJoints.length, "a node's skin");
    optionalReference(node.camera, cameras, "a node's camera");
    const light = optionalReference(path(node, "extensions", "KHR_lights_punctual", "light"), lights, "a node's light");
    own[index] = 1 + (node.camera === undefined ? 0 : 1) + (light === undefined ? 0 : 1);
    if (light !== undefined) add(totals, "lights", copies[index]);
    if (at === undefined) {
      if (skin !== undefined) refuse("a node has a skin but no mesh");
      return;
    }
    mesh[index] = at;
    const cost = meshes[at];
    own[index] += meshObjects(cost.primitives);
    add(totals, "drawnPrimitives", copies[index] * cost.draws);
    add(totals, "vertices", copies[index] * cost.vertices);
    add(totals, "indices", copies[index] * cost.indices * instances[index]);
    if (instances[index] > 1) add(totals, "allocatedBytes", copies[index] * cost.primitives * instances[index] * INSTANCE_MATRIX_BYTES);
    if (skin === undefined) {
      unskinned.add(at);
      return;
    }
    // The loader makes a mesh skinned wherever it is shown once it is shown with a skin.
    if (!cost.joints) refuse("a skinned mesh has no JOINTS_0 or WEIGHTS_0");
    skinned.add(at);
    for (const accessor of cost.joints) skinnedWith.set(accessor, Math.min(skinnedWith.get(accessor) ?? Infinity, skinJoints[skin]));
    skinnedPrimitives += copies[index] * cost.primitives;
    skinnedJoints += copies[index] * cost.primitives * skinJoints[skin];
  });
  for (const at of skinned) if (unskinned.has(at)) refuse("a skinned mesh is also shown without its skin");
  for (const [accessor, joints] of skinnedWith) if (largestJoint(accessor) >= joints) refuse("a JOINTS_0 value names a joint its skin does not have");
  // Merging skeletons compares every skinned mesh's joints with each group of skins it may join.
  add(totals, "skinMerges", skinnedJoints * Math.min(skinJoints.length, Math.max(1, skinnedPrimitives)));

  const subtree = Float64Array.from(own);
  for (let i = topDown.length - 1; i >= 0; i--) {
    const node = topDown[i];
    if (parent[node] !== -1) subtree[parent[node]] += subtree[node];
  }
  for (const node of topDown) totals.objects += copies[node] * own[node];
  add(totals, "objects", cameras);
  return { nodes, parent, depth, topDown, mesh, own, subtree, shown, copies };
}

/** Refuses a node the default scene does not show: the humanoid's bones must be in the model. */
export function mustBeShown(scene: SceneInfo, node: number, what: string): void {
  if (!scene.shown[node]) refuse(`${what} is not in the scene`);
}
