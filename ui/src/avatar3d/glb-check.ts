// Checks a GLB file before the glTF loader reads it. The loader trusts the document it is given: it
// allocates count × size for an accessor without a buffer view, copies each buffer view it reads,
// decodes pictures at the size their headers declare, follows node children recursively, copies a
// node's tree for every further scene that lists it, and takes the last of several JSON chunks where
// the settings page reads the first; three-vrm then makes an object of every collider and spring
// joint listed and walks the scene for every expression bind. So the file must hold one document,
// every reference must point inside what it names, and what loading and every frame cost is summed
// (over every copy that is built) against fixed totals far above any character we know.
import { jsonSize, MAX_JSON_DEPTH, type JsonBound } from "../common/json";
import { sniffPictureSize } from "../package/picture-size";
import { entries, isObject, optionalReference, reference, references, refuse, Refused, whole, type Json } from "./glb-json";
import { readScene, type MeshCost, type SceneInfo } from "./glb-scene";
import { add, emptyTotals, GLB_TOTALS, type GlbTotals } from "./glb-totals";
import { readVrm, texturesUsed } from "./glb-vrm";

export { GLB_TOTALS, type GlbTotals };

export const UNREADABLE = "That 3D model could not be read. It may be damaged.";

const GLB_MAGIC = 0x46546c67;
const CHUNK_JSON = 0x4e4f534a;
const CHUNK_BIN = 0x004e4942;
const HEADER = 12;

const COMPONENT_BYTES = new Map<unknown, number>([[5120, 1], [5121, 1], [5122, 2], [5123, 2], [5125, 4], [5126, 4]]);
const INDEX_BYTES = new Map<unknown, number>([[5121, 1], [5123, 2], [5125, 4]]);
const JOINT_BYTES = new Map<unknown, number>([[5121, 1], [5123, 2]]);
const TYPE_SIZE = new Map<unknown, number>([["SCALAR", 1], ["VEC2", 2], ["VEC3", 3], ["VEC4", 4], ["MAT2", 4], ["MAT3", 9], ["MAT4", 16]]);
/** Where a texture may name its picture: the core field, or an extension for another format. */
const TEXTURE_SOURCE_EXTENSIONS = ["EXT_texture_webp", "EXT_texture_avif", "KHR_texture_basisu"];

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

const JSON_BOUND_PROBLEMS: Partial<Record<JsonBound, string>> = {
  depth: "the JSON nests too deep",
  containers: `the JSON holds more than ${GLB_TOTALS.jsonContainers} arrays and objects`,
  values: `the JSON holds more than ${GLB_TOTALS.jsonValues} values`,
};

function readDocument(chunk: Uint8Array, totals: GlbTotals): Json {
  if (chunk.length > GLB_TOTALS.jsonBytes) refuse("the JSON chunk is too large");
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(chunk);
  } catch {
    refuse("the JSON chunk is not UTF-8");
  }
  const size = jsonSize(text, { depth: MAX_JSON_DEPTH, containers: GLB_TOTALS.jsonContainers, values: GLB_TOTALS.jsonValues });
  if (typeof size === "string") refuse(JSON_BOUND_PROBLEMS[size] ?? "the JSON is too large");
  totals.jsonContainers = size.containers;
  totals.jsonValues = size.values;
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
  /** The stride of its buffer view; 0 when packed or without a view. */
  stride: number;
  /** Bytes the loader allocates for it afresh. */
  allocated: number;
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
    let stride = 0;
    if (json.bufferView !== undefined) {
      const view = views[reference(json.bufferView, views.length, "an accessor's buffer view")];
      const offset = whole(json.byteOffset ?? 0, "an accessor's offset");
      if (view.byteStride !== 0 && view.byteStride < element) refuse("an accessor's elements are longer than its buffer view's stride");
      if (offset + (view.byteStride || element) * (count - 1) + element > view.byteLength) refuse("an accessor reads past its buffer view");
      stride = view.byteStride;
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
    const allocated = json.bufferView === undefined || sparse !== undefined ? count * element : 0;
    return { count, component, size, stride, allocated, json };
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

/** The largest component an unsigned-integer accessor holds: its data, then the values its sparse part puts in. */
function largestComponent(accessor: Accessor, views: readonly View[], bin: DataView): number {
  const { json, count, component, size, stride } = accessor;
  let most = 0;
  if (json.bufferView !== undefined) {
    const view = views[json.bufferView as number];
    const at = view.byteOffset + ((json.byteOffset as number | undefined) ?? 0);
    for (let k = 0; k < size; k++) most = Math.max(most, largest(bin, at + k * component, count, component, stride || component * size));
  }
  if (isObject(json.sparse) && isObject(json.sparse.values)) {
    const view = views[json.sparse.values.bufferView as number];
    const at = view.byteOffset + ((json.sparse.values.byteOffset as number | undefined) ?? 0);
    most = Math.max(most, largest(bin, at, (json.sparse.count as number) * size, component, component));
  }
  return most;
}

const byteLength = (accessor: Accessor): number => accessor.count * accessor.component * accessor.size;
/** The morph target attributes the renderer reads. */
const MORPHED = new Set(["POSITION", "NORMAL", "COLOR_0"]);

/** Refuses an accessor whose buffer view has a stride: only vertex data may be interleaved. */
function packed(accessor: Accessor, what: string): Accessor {
  if (accessor.stride !== 0) refuse(`${what} lie in a buffer view with a stride`);
  return accessor;
}

/**
 * What each mesh costs where a node shows it. Every index must name a vertex (the trimming step
 * makes an array as long as the largest index, and walks the whole buffer view of the indices, so
 * they must be packed), and every attribute and morph target must have as many elements as the
 * positions.
 */
function readMeshes(doc: Json, accessors: readonly Accessor[], largestOf: (accessor: Accessor) => number, materials: number, totals: GlbTotals): MeshCost[] {
  const meshes = entries(doc, "meshes", GLB_TOTALS.meshes);
  totals.meshes = meshes.length;
  const indexed = new Map<Accessor, number>();
  /** Per geometry the primitives that share it. */
  const geometries = new Map<string, number>();
  const keys: string[][] = [];
  const weights = new Set<Accessor>();
  const morphs = new Set<Accessor>();
  const costs = meshes.map((mesh): MeshCost => {
    const primitives = entries(mesh, "primitives", GLB_TOTALS.primitives);
    add(totals, "primitives", primitives.length);
    const cost: MeshCost = { primitives: primitives.length, draws: 0, vertices: 0, indices: 0, joints: [], materials: [] };
    keys.push([]);
    for (const primitive of primitives) {
      // The loader makes one geometry per set of accessors, whichever primitives share it.
      const key = JSON.stringify([primitive.attributes, primitive.indices, primitive.targets]);
      const geometry = !geometries.has(key);
      geometries.set(key, (geometries.get(key) ?? 0) + 1);
      (keys.at(-1) as string[]).push(key);
      if (!isObject(primitive.attributes)) refuse("a primitive has no attributes");
      if (primitive.attributes.POSITION === undefined) refuse("a primitive has no positions");
      const vertices = accessors[reference(primitive.attributes.POSITION, accessors.length, "attribute POSITION")].count;
      const sameCount = (value: unknown, what: string) => {
        const accessor = accessors[reference(value, accessors.length, what)];
        if (accessor.count !== vertices) refuse(`${what} has not as many elements as the positions`);
        return accessor;
      };
      let bytes = 0;
      for (const [name, value] of Object.entries(primitive.attributes)) bytes += byteLength(sameCount(value, `attribute ${name}`));
      const targets = entries(primitive, "targets", GLB_TOTALS.accessors);
      let morphed = 0;
      for (const target of targets) for (const [name, value] of Object.entries(target)) {
        morphs.add(sameCount(value, "a morph target"));
        if (MORPHED.has(name)) morphed++;
      }
      const indices = primitive.indices === undefined ? undefined : packed(accessors[reference(primitive.indices, accessors.length, "a primitive's indices")], "indices");
      if (geometry) add(totals, "geometryBytes", bytes + (indices ? byteLength(indices) : 0));
      if (indices) {
        if (indices.size !== 1 || !INDEX_BYTES.has(indices.json.componentType)) refuse("a primitive's indices are not whole numbers");
        indexed.set(indices, Math.min(indexed.get(indices) ?? Infinity, vertices));
      }
      const drawn = indices ? Math.min(vertices, indices.count) : vertices;
      cost.vertices += drawn;
      cost.indices += indices?.count ?? vertices;
      if (geometry) add(totals, "morphVertices", drawn * morphed);
      cost.materials.push(primitive.material === undefined ? -1 : reference(primitive.material, materials, "a primitive's material"));
      const { JOINTS_0: joints, WEIGHTS_0: weightsOf } = primitive.attributes;
      if (weightsOf !== undefined) weights.add(accessors[weightsOf as number]);
      if (joints !== undefined && weightsOf !== undefined && cost.joints) {
        if (accessors[joints as number].size !== 4 || !JOINT_BYTES.has(accessors[joints as number].json.componentType)) refuse("JOINTS_0 is not four whole numbers");
        cost.joints.push(joints as number);
      } else {
        cost.joints = undefined;
      }
    }
    return cost;
  });
  // Each primitive that outlines a shared geometry adds its groups to it, and every mesh object
  // showing that geometry draws all its groups.
  costs.forEach((cost, mesh) => (cost.draws = keys[mesh].reduce((sum, key) => sum + (geometries.get(key) as number), 0)));
  // Morph targets, sparse ones included, are bounded by what they move; other arrays made afresh by their bytes.
  for (const accessor of accessors) if (!morphs.has(accessor)) add(totals, "allocatedBytes", accessor.allocated);
  // The loader scales skin weights to sum to one where they lie: data sharing their buffer view
  // (joints, indices the check has read) would change after it was checked.
  const weightViews = new Set<unknown>();
  for (const accessor of weights) if (accessor.json.bufferView !== undefined) weightViews.add(accessor.json.bufferView);
  const others = entries(doc, "images", GLB_TOTALS.images).map((image) => image.bufferView);
  for (const accessor of accessors) {
    if (!weights.has(accessor)) others.push(accessor.json.bufferView);
    const sparse = accessor.json.sparse as { indices: Json; values: Json } | undefined;
    if (sparse) others.push(sparse.indices.bufferView, sparse.values.bufferView);
  }
  if (others.some((view) => weightViews.has(view))) refuse("skin weights share a buffer view with other data");
  // Each accessor read once, and no more than a shown model may draw.
  let read = 0;
  for (const accessor of indexed.keys()) read += accessor.count;
  if (read > GLB_TOTALS.indices) refuse(`indices ${read} is above ${GLB_TOTALS.indices}`);
  for (const [indices, vertices] of indexed) if (largestOf(indices) >= vertices) refuse("an index names a vertex the primitive does not have");
  return costs;
}

/**
 * Adds the pixels each picture a material shows declares, once per way a texture samples it; a
 * picture in any other format has no size we can trust.
 */
function readPictures(doc: Json, bin: Uint8Array, views: readonly View[], used: ReadonlySet<number>, totals: GlbTotals): void {
  const images = entries(doc, "images", GLB_TOTALS.images);
  totals.images = images.length;
  const pixels = images.map((image) => {
    if (image.uri !== undefined) refuse("a picture lies outside the file");
    const view = views[reference(image.bufferView, views.length, "a picture's buffer view")];
    const size = sniffPictureSize(bin.subarray(view.byteOffset, view.byteOffset + view.byteLength));
    if (!size) refuse("a picture is not a PNG, JPEG or WebP picture");
    return size.width * size.height;
  });
  // The renderer keeps a copy of a picture for each way it is sampled: filters and wrapping.
  const samplers = entries(doc, "samplers", GLB_TOTALS.textures).map((sampler) => JSON.stringify([sampler.magFilter, sampler.minFilter, sampler.wrapS, sampler.wrapT]));
  const textures = entries(doc, "textures", GLB_TOTALS.textures);
  totals.textures = textures.length;
  const decoded = new Set<string>();
  for (const [index, texture] of textures.entries()) {
    const at = optionalReference(texture.sampler, samplers.length, "a texture's sampler");
    const sampler = at === undefined ? "" : samplers[at];
    const extensions = isObject(texture.extensions) ? texture.extensions : {};
    const sources = [texture.source, ...TEXTURE_SOURCE_EXTENSIONS.map((name) => (isObject(extensions[name]) ? extensions[name].source : undefined))];
    for (const source of sources) {
      if (source === undefined) continue;
      const image = reference(source, images.length, "a texture's picture");
      const key = `${image} ${sampler}`;
      if (!used.has(index) || decoded.has(key)) continue;
      decoded.add(key);
      add(totals, "texturePixels", pixels[image]);
    }
  }
}

/** Joints per skin; each skin's inverse bind matrices must cover its joints. */
function readSkins(doc: Json, accessors: readonly Accessor[], nodes: number, totals: GlbTotals): number[] {
  return entries(doc, "skins", GLB_TOTALS.skinJoints).map((skin) => {
    const joints = references(skin, "joints", nodes).length;
    if (joints === 0) refuse("a skin has no joints");
    add(totals, "skinJoints", joints);
    if (skin.inverseBindMatrices !== undefined) {
      const matrices = packed(accessors[reference(skin.inverseBindMatrices, accessors.length, "a skin's matrices")], "a skin's matrices");
      if (matrices.size !== 16 || matrices.component !== 4 || matrices.count < joints) refuse("a skin's matrices do not cover its joints");
    }
    optionalReference(skin.skeleton, nodes, "a skin's skeleton");
    return joints;
  });
}

/**
 * Animation tracks the loader makes: one per channel, but a channel that moves a node's morph
 * weights becomes a track for each primitive of its mesh.
 */
function readAnimations(doc: Json, accessors: readonly Accessor[], scene: SceneInfo, meshes: readonly MeshCost[], totals: GlbTotals): void {
  const nodes = scene.nodes.length;
  for (const animation of entries(doc, "animations", GLB_TOTALS.animationChannels)) {
    const samplers = entries(animation, "samplers", GLB_TOTALS.animationChannels);
    for (const sampler of samplers)
      for (const key of ["input", "output"]) packed(accessors[reference(sampler[key], accessors.length, "an animation's accessor")], "animation keys");
    const channels = entries(animation, "channels", GLB_TOTALS.animationChannels);
    for (const channel of channels) {
      reference(channel.sampler, samplers.length, "an animation channel's sampler");
      if (!isObject(channel.target)) refuse("an animation channel has no target");
      const node = optionalReference(channel.target.node, nodes, "an animation channel's node");
      const mesh = node === undefined ? -1 : scene.mesh[node];
      add(totals, "animationChannels", channel.target.path === "weights" && mesh >= 0 ? Math.max(1, meshes[mesh].primitives) : 1);
    }
  }
}

/** What loading the file would ask for; throws `Refused` where a reference or a length is wrong or a total too high. */
function measure(bytes: Uint8Array): GlbTotals {
  const totals = emptyTotals();
  const { json, bin } = readChunks(bytes);
  totals.jsonBytes = json.length;
  const doc = readDocument(json, totals);
  const { views, copied } = readViews(doc, bin, totals);
  // Each buffer view the loader reads is a copy: views may overlap, but not copy the file many times over.
  if (copied > 2 * bin.length) refuse("the buffer views copy the binary chunk more than twice");
  const accessors = readAccessors(doc, views, totals);
  const materials = entries(doc, "materials", GLB_TOTALS.materials);
  totals.materials = materials.length;
  const data = new DataView(bin.buffer, bin.byteOffset, bin.byteLength);
  const largestOf = (accessor: Accessor) => largestComponent(accessor, views, data);
  const meshes = readMeshes(doc, accessors, largestOf, materials.length, totals);
  const listed = (key: string) => (Array.isArray(doc[key]) ? (doc[key] as unknown[]).length : 0);
  readPictures(doc, bin, views, texturesUsed(doc, materials, listed("textures"), listed("images")), totals);
  const nodes = listed("nodes");
  const skins = readSkins(doc, accessors, nodes, totals);
  const scene = readScene(doc, meshes, skins, (accessor) => largestOf(accessors[accessor]), totals);
  readAnimations(doc, accessors, scene, meshes, totals);
  readVrm(doc, { scene, meshes, materials }, totals);
  return totals;
}

/** The totals of a file that passes the container and reference checks and every limit (for measuring our own models). */
export function glbTotals(bytes: Uint8Array): GlbTotals | string {
  try {
    return measure(bytes);
  } catch (error) {
    if (error instanceof Refused) return error.message;
    throw error;
  }
}

/**
 * Why the loader must not read these bytes, or undefined when it may. A fault of the check itself
 * refuses the file too: nothing unchecked reaches the loader.
 */
export function glbProblem(bytes: Uint8Array): string | undefined {
  try {
    const totals = glbTotals(bytes);
    return typeof totals === "string" ? totals : undefined;
  } catch (error) {
    console.error("the model check failed:", error);
    return "the check failed";
  }
}
