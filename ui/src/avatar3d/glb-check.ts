// Checks a GLB file before the glTF loader reads it. The loader trusts the document it is given: it
// allocates count × size for an accessor without a buffer view, copies each buffer view it reads,
// decodes pictures at the size their headers declare, follows node children recursively, and takes
// the last of several JSON chunks where the settings page reads the first. So the file must hold one
// document, every reference must point inside what it names, and what loading costs is summed
// against fixed totals far above any character we know.
import { jsonTextTooDeep } from "../common/json";
import { sniffPictureSize } from "../package/picture-size";

export const UNREADABLE = "That 3D model could not be read. It may be damaged.";

/**
 * What one model may ask of the loader. The built-in characters and the designer kit's models use
 * under a tenth of each (about 10,000 vertices, 60,000 indices, 23,000 morph-target vertices, no
 * pictures); the rest is room for the larger models other tools make, while what loading holds at
 * the limits stays within a few hundred megabytes.
 */
export const GLB_TOTALS = {
  /** The JSON chunk, as the settings page reads it. */
  jsonBytes: 32 * 1024 * 1024,
  nodes: 32_768,
  /** Levels of the node tree: the loader and three.js walk it recursively. */
  nodeDepth: 256,
  meshes: 8_192,
  /** Primitives of all meshes: each becomes a geometry and a draw. */
  primitives: 8_192,
  /** Meshes drawn: each node shows every primitive of its mesh as an object of its own. */
  drawnPrimitives: 16_384,
  materials: 4_096,
  textures: 4_096,
  images: 1_024,
  accessors: 65_536,
  bufferViews: 65_536,
  /** Joints of all skins. */
  skinJoints: 65_536,
  /** Channels of all animations. */
  animationChannels: 65_536,
  /** Vertices drawn: per primitive its vertex count, or its index count when that is smaller. */
  vertices: 4_000_000,
  indices: 16_000_000,
  /** Per primitive its drawn vertices times its morph targets: what trimming copies and morphing reads. */
  morphVertices: 8_000_000,
  /** Pixels all pictures declare: 64 Mi, sixteen of 2048 × 2048. */
  texturePixels: 67_108_864,
  /** Bytes the loader allocates afresh: accessors without a buffer view, and sparse ones. */
  allocatedBytes: 256 * 1024 * 1024,
  /** Joints of all spring chains. */
  springJoints: 65_536,
  /** Joint-against-collider tests of the spring simulation, every frame. */
  springTests: 1_000_000,
} as const;

export type GlbTotals = { -readonly [K in keyof typeof GLB_TOTALS]: number };

const GLB_MAGIC = 0x46546c67;
const CHUNK_JSON = 0x4e4f534a;
const CHUNK_BIN = 0x004e4942;
const HEADER = 12;

const COMPONENT_BYTES = new Map<unknown, number>([[5120, 1], [5121, 1], [5122, 2], [5123, 2], [5125, 4], [5126, 4]]);
const INDEX_BYTES = new Map<unknown, number>([[5121, 1], [5123, 2], [5125, 4]]);
const TYPE_SIZE = new Map<unknown, number>([["SCALAR", 1], ["VEC2", 2], ["VEC3", 3], ["VEC4", 4], ["MAT2", 4], ["MAT3", 9], ["MAT4", 16]]);

type Json = Record<string, unknown>;

class Refused extends Error {}

function refuse(reason: string): never {
  throw new Refused(reason);
}

const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

function whole(value: unknown, what: string, min = 0): number {
  if (!Number.isSafeInteger(value) || (value as number) < min) refuse(`${what} is not a whole number of at least ${min}`);
  return value as number;
}

function reference(value: unknown, length: number, what: string): number {
  if (!Number.isInteger(value) || (value as number) < 0 || (value as number) >= length) refuse(`${what} names nothing`);
  return value as number;
}

/** The objects of an optional list, at most `most` of them. */
function entries(parent: unknown, key: string, most: number): Json[] {
  const value = isObject(parent) ? parent[key] : undefined;
  if (value === undefined) return [];
  if (!Array.isArray(value) || !value.every(isObject)) refuse(`${key} is not a list of objects`);
  if (value.length > most) refuse(`more than ${most} ${key}`);
  return value;
}

/** The numbers of an optional list, each a reference into a list of `length`. */
function references(parent: Json, key: string, length: number): number[] {
  const value = parent[key];
  if (value === undefined) return [];
  if (!Array.isArray(value)) refuse(`${key} is not a list`);
  return value.map((item) => reference(item, length, key));
}

function path(value: unknown, ...keys: string[]): unknown {
  let at = value;
  for (const key of keys) at = isObject(at) ? at[key] : undefined;
  return at;
}

/** The one JSON chunk (first, as a GLB must have it) and the binary chunk, if any. */
function readChunks(bytes: Uint8Array): { json: Uint8Array; bin: Uint8Array } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < HEADER + 8 || view.getUint32(0, true) !== GLB_MAGIC) refuse("not a GLB file");
  if (view.getUint32(4, true) !== 2) refuse("not GLB version 2");
  if (view.getUint32(8, true) !== bytes.length) refuse("the header's length is not the file's");
  let json: Uint8Array | undefined;
  let bin: Uint8Array | undefined;
  for (let at = HEADER; at < bytes.length; ) {
    if (at + 8 > bytes.length) refuse("a chunk header runs past the end");
    const length = view.getUint32(at, true);
    const type = view.getUint32(at + 4, true);
    const body = at + 8;
    if (body + length > bytes.length) refuse("a chunk runs past the end");
    if (type === CHUNK_JSON) {
      if (json) refuse("more than one JSON chunk");
      if (at !== HEADER) refuse("the JSON chunk is not the first");
      json = bytes.subarray(body, body + length);
    } else if (type === CHUNK_BIN) {
      if (bin) refuse("more than one binary chunk");
      bin = bytes.subarray(body, body + length);
    }
    at = body + length;
  }
  if (!json) refuse("no JSON chunk");
  return { json, bin: bin ?? new Uint8Array(0) };
}

function readDocument(chunk: Uint8Array): Json {
  if (chunk.length > GLB_TOTALS.jsonBytes) refuse("the JSON chunk is too large");
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(chunk);
  } catch {
    refuse("the JSON chunk is not UTF-8");
  }
  if (jsonTextTooDeep(text)) refuse("the JSON nests too deep");
  let document: unknown;
  try {
    document = JSON.parse(text);
  } catch {
    refuse("the JSON chunk is not JSON");
  }
  if (!isObject(document)) refuse("the JSON chunk is not an object");
  return document;
}

interface View {
  byteOffset: number;
  byteLength: number;
  byteStride: number;
}

/** Buffer views, checked against the binary chunk: the only buffer a file read from memory has. */
function readViews(doc: Json, bin: Uint8Array, totals: GlbTotals): { views: View[]; copied: number } {
  const buffers = entries(doc, "buffers", 1);
  let available = 0;
  for (const buffer of buffers) {
    // A model read from memory has no files beside it: an address would be fetched from the page's origin or the network.
    if (buffer.uri !== undefined) refuse("a buffer lies outside the file");
    available = whole(buffer.byteLength, "a buffer's length");
    if (available > bin.length) refuse("a buffer is longer than the binary chunk");
  }
  let copied = 0;
  const views = entries(doc, "bufferViews", GLB_TOTALS.bufferViews).map((view) => {
    reference(view.buffer, buffers.length, "a buffer view's buffer");
    const byteOffset = whole(view.byteOffset ?? 0, "a buffer view's offset");
    const byteLength = whole(view.byteLength, "a buffer view's length", 1);
    if (byteOffset + byteLength > available) refuse("a buffer view runs past its buffer");
    const byteStride = view.byteStride === undefined ? 0 : whole(view.byteStride, "a buffer view's stride", 4);
    if (byteStride > 252 || byteStride % 4 !== 0) refuse("a buffer view's stride is not 4 to 252 in steps of 4");
    copied += byteLength;
    return { byteOffset, byteLength, byteStride };
  });
  totals.bufferViews = views.length;
  return { views, copied };
}

interface Accessor {
  count: number;
  component: number;
  size: number;
  json: Json;
}

/** The accessors, each checked against its buffer view; adds what the loader allocates. */
function readAccessors(doc: Json, views: readonly View[], totals: GlbTotals): Accessor[] {
  const accessors = entries(doc, "accessors", GLB_TOTALS.accessors);
  totals.accessors = accessors.length;
  return accessors.map((json) => {
    const component = COMPONENT_BYTES.get(json.componentType);
    const size = TYPE_SIZE.get(json.type);
    if (!component || !size) refuse("an accessor's component type or type is unknown");
    const count = whole(json.count, "an accessor's count", 1);
    const element = component * size;
    if (json.bufferView !== undefined) {
      const view = views[reference(json.bufferView, views.length, "an accessor's buffer view")];
      const offset = whole(json.byteOffset ?? 0, "an accessor's offset");
      if (offset + (view.byteStride || element) * (count - 1) + element > view.byteLength) refuse("an accessor reads past its buffer view");
    }
    const sparse = json.sparse;
    if (sparse !== undefined) {
      if (!isObject(sparse) || !isObject(sparse.indices) || !isObject(sparse.values)) refuse("a sparse accessor is malformed");
      const changed = whole(sparse.count, "a sparse accessor's count", 1);
      if (changed > count) refuse("a sparse accessor changes more elements than it has");
      const indexBytes = INDEX_BYTES.get(sparse.indices.componentType);
      if (!indexBytes) refuse("a sparse accessor's index type is unknown");
      for (const [part, bytes] of [[sparse.indices, indexBytes], [sparse.values, element]] as const) {
        const view = views[reference(part.bufferView, views.length, "a sparse accessor's buffer view")];
        if (whole(part.byteOffset ?? 0, "a sparse accessor's offset") + changed * bytes > view.byteLength) refuse("a sparse accessor reads past its buffer view");
      }
    }
    // Without a buffer view the loader makes a zeroed array; a sparse accessor is always a copy.
    if (json.bufferView === undefined || sparse !== undefined) totals.allocatedBytes += count * element;
    return { count, component, size, json };
  });
}

/** The largest of `count` unsigned integers of `bytes` each, `stride` bytes apart from `at` in the binary chunk. */
function largest(bin: DataView, at: number, count: number, bytes: number, stride: number): number {
  let most = 0;
  for (let i = 0; i < count; i++, at += stride) {
    const value = bytes === 1 ? bin.getUint8(at) : bytes === 2 ? bin.getUint16(at, true) : bin.getUint32(at, true);
    if (value > most) most = value;
  }
  return most;
}

/** The largest vertex number an index accessor holds: its data, then the values its sparse part puts in. */
function largestIndex(accessor: Accessor, views: readonly View[], bin: DataView): number {
  const { json, count, component, size } = accessor;
  if (size !== 1 || !INDEX_BYTES.has(json.componentType)) refuse("a primitive's indices are not whole numbers");
  let most = 0;
  if (json.bufferView !== undefined) {
    const view = views[json.bufferView as number];
    most = largest(bin, view.byteOffset + ((json.byteOffset as number | undefined) ?? 0), count, component, view.byteStride || component);
  }
  if (isObject(json.sparse) && isObject(json.sparse.values)) {
    const view = views[json.sparse.values.bufferView as number];
    const at = view.byteOffset + ((json.sparse.values.byteOffset as number | undefined) ?? 0);
    most = Math.max(most, largest(bin, at, json.sparse.count as number, component, component));
  }
  return most;
}

/**
 * Per mesh its number of primitives; adds the vertices, indices and morph targets they draw. Every
 * index must name a vertex: the trimming step makes an array as long as the largest index.
 */
function readMeshes(doc: Json, accessors: readonly Accessor[], views: readonly View[], bin: Uint8Array, totals: GlbTotals): number[] {
  const meshes = entries(doc, "meshes", GLB_TOTALS.meshes);
  totals.meshes = meshes.length;
  const indexed: [indices: Accessor, vertices: number][] = [];
  const perMesh = meshes.map((mesh) => {
    const primitives = entries(mesh, "primitives", GLB_TOTALS.primitives);
    totals.primitives += primitives.length;
    for (const primitive of primitives) {
      if (!isObject(primitive.attributes)) refuse("a primitive has no attributes");
      for (const [name, accessor] of Object.entries(primitive.attributes)) reference(accessor, accessors.length, `attribute ${name}`);
      if (primitive.attributes.POSITION === undefined) refuse("a primitive has no positions");
      const vertices = accessors[primitive.attributes.POSITION as number].count;
      const indices = primitive.indices === undefined ? undefined : accessors[reference(primitive.indices, accessors.length, "a primitive's indices")];
      if (indices) indexed.push([indices, vertices]);
      const drawn = indices ? Math.min(vertices, indices.count) : vertices;
      const targets = entries(primitive, "targets", GLB_TOTALS.accessors);
      for (const target of targets) for (const accessor of Object.values(target)) reference(accessor, accessors.length, "a morph target");
      totals.vertices += drawn;
      totals.indices += indices?.count ?? 0;
      totals.morphVertices += drawn * targets.length;
    }
    return primitives.length;
  });
  // Read only once the total is known to be within bounds, each accessor once.
  if (totals.indices > GLB_TOTALS.indices) refuse(`indices ${totals.indices} is above ${GLB_TOTALS.indices}`);
  const data = new DataView(bin.buffer, bin.byteOffset, bin.byteLength);
  const largestOf = new Map<Accessor, number>();
  for (const [indices, vertices] of indexed) {
    if (!largestOf.has(indices)) largestOf.set(indices, largestIndex(indices, views, data));
    if ((largestOf.get(indices) as number) >= vertices) refuse("an index names a vertex the primitive does not have");
  }
  return perMesh;
}

/** Per node the size of the tree below it, itself included; checks that the nodes form trees no deeper than the limit. */
function readNodes(doc: Json, primitivesPerMesh: readonly number[], totals: GlbTotals): Int32Array {
  const nodes = entries(doc, "nodes", GLB_TOTALS.nodes);
  totals.nodes = nodes.length;
  const parent = new Int32Array(nodes.length).fill(-1);
  nodes.forEach((node, index) => {
    for (const child of references(node, "children", nodes.length)) {
      if (parent[child] !== -1 || child === index) refuse("a node has more than one parent");
      parent[child] = index;
    }
    if (node.mesh !== undefined) totals.drawnPrimitives += primitivesPerMesh[reference(node.mesh, primitivesPerMesh.length, "a node's mesh")];
  });
  // Depth by walking up: a loop of nodes never reaches a root and so counts as too deep.
  const depth = new Int32Array(nodes.length);
  for (let start = 0; start < nodes.length; start++) {
    const chain: number[] = [];
    let at = start;
    while (at !== -1 && depth[at] === 0) {
      chain.push(at);
      if (chain.length > GLB_TOTALS.nodeDepth) refuse("the node tree is too deep");
      at = parent[at];
    }
    let level = at === -1 ? 0 : depth[at];
    for (let i = chain.length - 1; i >= 0; i--) depth[chain[i]] = ++level;
    totals.nodeDepth = Math.max(totals.nodeDepth, level);
  }
  for (const scene of entries(doc, "scenes", GLB_TOTALS.nodes)) references(scene, "nodes", nodes.length);
  const sizes = new Int32Array(nodes.length).fill(1);
  const deepestFirst = Array.from(nodes.keys()).sort((a, b) => depth[b] - depth[a]);
  for (const node of deepestFirst) if (parent[node] !== -1) sizes[parent[node]] += sizes[node];
  return sizes;
}

/** Adds the pixels each picture declares; a picture in any other format has no size we can trust. */
function readImages(doc: Json, bin: Uint8Array, views: readonly View[], totals: GlbTotals): void {
  const images = entries(doc, "images", GLB_TOTALS.images);
  totals.images = images.length;
  for (const image of images) {
    if (image.uri !== undefined) refuse("a picture lies outside the file");
    const view = views[reference(image.bufferView, views.length, "a picture's buffer view")];
    const size = sniffPictureSize(bin.subarray(view.byteOffset, view.byteOffset + view.byteLength));
    if (!size) refuse("a picture is not a PNG, JPEG or WebP picture");
    totals.texturePixels += size.width * size.height;
  }
  const textures = entries(doc, "textures", GLB_TOTALS.textures);
  totals.textures = textures.length;
}

/** Joints of all spring chains and the collider tests they make each frame (VRM 1.0 and 0.x). */
function readSprings(doc: Json, treeSizes: Int32Array, totals: GlbTotals): void {
  const groupSizes = (groups: Json[], colliders: (group: Json) => number) => groups.map(colliders);
  const tests = (spring: Json, sizes: readonly number[]) => references(spring, "colliderGroups", sizes.length).reduce((sum, g) => sum + sizes[g], 0);

  const v1 = path(doc, "extensions", "VRMC_springBone");
  const v1Colliders = entries(v1, "colliders", GLB_TOTALS.nodes).length;
  const v1Groups = groupSizes(entries(v1, "colliderGroups", GLB_TOTALS.nodes), (group) => references(group, "colliders", v1Colliders).length);
  for (const spring of entries(v1, "springs", GLB_TOTALS.springJoints)) {
    const joints = entries(spring, "joints", GLB_TOTALS.springJoints).length;
    totals.springJoints += joints;
    totals.springTests += joints * tests(spring, v1Groups);
  }

  // A VRM 0.x bone group moves each of its bones and every node below them.
  const v0 = path(doc, "extensions", "VRM", "secondaryAnimation");
  const v0Groups = groupSizes(entries(v0, "colliderGroups", GLB_TOTALS.nodes), (group) => entries(group, "colliders", GLB_TOTALS.nodes).length);
  for (const group of entries(v0, "boneGroups", GLB_TOTALS.springJoints)) {
    const joints = references(group, "bones", treeSizes.length).reduce((sum, bone) => sum + treeSizes[bone], 0);
    totals.springJoints += joints;
    totals.springTests += joints * tests(group, v0Groups);
  }
}

function readSkinsAndAnimations(doc: Json, nodes: number, totals: GlbTotals): void {
  for (const skin of entries(doc, "skins", GLB_TOTALS.skinJoints)) totals.skinJoints += references(skin, "joints", nodes).length;
  for (const animation of entries(doc, "animations", GLB_TOTALS.animationChannels))
    totals.animationChannels += entries(animation, "channels", GLB_TOTALS.animationChannels).length;
}

function emptyTotals(): GlbTotals {
  return Object.fromEntries(Object.keys(GLB_TOTALS).map((key) => [key, 0])) as GlbTotals;
}

/** What loading the file would ask for; throws `Refused` where a reference or a length is wrong. */
function measure(bytes: Uint8Array): GlbTotals {
  const totals = emptyTotals();
  const { json, bin } = readChunks(bytes);
  totals.jsonBytes = json.length;
  const doc = readDocument(json);
  const { views, copied } = readViews(doc, bin, totals);
  // Each buffer view the loader reads is a copy: views may overlap, but not copy the file many times over.
  if (copied > 2 * bin.length) refuse("the buffer views copy the binary chunk more than twice");
  const accessors = readAccessors(doc, views, totals);
  const primitivesPerMesh = readMeshes(doc, accessors, views, bin, totals);
  const treeSizes = readNodes(doc, primitivesPerMesh, totals);
  readImages(doc, bin, views, totals);
  totals.materials = entries(doc, "materials", GLB_TOTALS.materials).length;
  readSkinsAndAnimations(doc, treeSizes.length, totals);
  readSprings(doc, treeSizes, totals);
  return totals;
}

/** The totals of a file that passes the container and reference checks (for measuring our own models). */
export function glbTotals(bytes: Uint8Array): GlbTotals | string {
  try {
    return measure(bytes);
  } catch (error) {
    if (error instanceof Refused) return error.message;
    throw error;
  }
}

/** Why the loader must not read these bytes, or undefined when it may. */
export function glbProblem(bytes: Uint8Array): string | undefined {
  const totals = glbTotals(bytes);
  if (typeof totals === "string") return totals;
  const over = (Object.keys(GLB_TOTALS) as (keyof typeof GLB_TOTALS)[]).find((key) => totals[key] > GLB_TOTALS[key]);
  return over ? `${over} ${totals[over]} is above ${GLB_TOTALS[over]}` : undefined;
}
