// Checks a GLB file before the glTF loader reads it. The loader trusts the document it is given: it
// allocates count × size for an accessor without a buffer view, copies each buffer view it reads,
// decodes pictures at the size their headers declare, follows node children recursively, copies a
// node's tree for every further scene that lists it, and takes the last of several JSON chunks where
// the settings page reads the first; three-vrm then makes an object of every collider and spring
// joint listed and walks the scene for every expression bind. So the file must hold one document
// the loader can read (glTF 2, needing no decoder the page lacks, every number one a double holds),
// every reference must point inside what it names and every value the loader poses or draws with
// must be finite, and what loading and every frame cost is summed (over every copy that is built
// and every instance drawn) against fixed totals far above any character we know.
import { jsonSize, MAX_JSON_DEPTH, type JsonBound } from "../common/json";
import { sniffPictureSize } from "../package/picture-size";
import { byteLength, INDEX_BYTES, largestComponent, packed, readAccessors, readViews, refuseNonFinite, type Accessor, type View } from "./glb-accessors";
import { DRACO, readExtensions, refuseNonFiniteNumbers } from "./glb-extensions";
import { readInstancing } from "./glb-instancing";
import { entries, isObject, numbers, optionalReference, path, reference, references, refuse, Refused, textName, type Json } from "./glb-json";
import { readScene, type MeshCost, type SceneInfo } from "./glb-scene";
import { add, emptyTotals, GLB_TOTALS, type GlbTotals } from "./glb-totals";
import { readVrm, texturesUsed } from "./glb-vrm";
import { jpegScans, MAX_JPEG_SCANS } from "./jpeg-scans";

export { GLB_TOTALS, type GlbTotals };

export const UNREADABLE = "That 3D model could not be read. It may be damaged.";

const GLB_MAGIC = 0x46546c67;
const CHUNK_JSON = 0x4e4f534a;
const CHUNK_BIN = 0x004e4942;
const HEADER = 12;

const JOINT_BYTES = new Map<unknown, number>([[5121, 1], [5123, 2]]);
/** Extensions that give a texture a picture in another format, which the loader reads in place of the core one. */
const TEXTURE_FORMATS = ["EXT_texture_webp", "EXT_texture_avif"];
/** Where a texture may name its picture: the core field, or an extension for another format. */
const TEXTURE_SOURCE_EXTENSIONS = [...TEXTURE_FORMATS, "KHR_texture_basisu"];

/** A refusal before there is any glTF document to read: the bytes hold none, or not one in JSON. */
export class NoDocument extends Refused {}

function noDocument(reason: string): never {
  throw new NoDocument(reason);
}

/** The one JSON chunk (first, as a GLB must have it) and the binary chunk, if any. */
function readChunks(bytes: Uint8Array): { json: Uint8Array; bin: Uint8Array } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < HEADER + 8 || view.getUint32(0, true) !== GLB_MAGIC) noDocument("not a GLB file");
  if (view.getUint32(HEADER + 4, true) !== CHUNK_JSON) noDocument("the JSON chunk is not the first");
  if (HEADER + 8 + view.getUint32(HEADER, true) > bytes.length) noDocument("the JSON chunk runs past the end");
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
  if (chunk.length > GLB_TOTALS.jsonBytes) noDocument("the JSON chunk is too large");
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(chunk);
  } catch {
    noDocument("the JSON chunk is not UTF-8");
  }
  const size = jsonSize(text, { depth: MAX_JSON_DEPTH, containers: GLB_TOTALS.jsonContainers, values: GLB_TOTALS.jsonValues });
  if (size === "depth") noDocument(JSON_BOUND_PROBLEMS.depth as string);
  if (typeof size === "string") refuse(JSON_BOUND_PROBLEMS[size] ?? "the JSON is too large");
  totals.jsonContainers = size.containers;
  totals.jsonValues = size.values;
  let document: unknown;
  try {
    document = JSON.parse(text);
  } catch {
    noDocument("the JSON chunk is not JSON");
  }
  if (!isObject(document)) noDocument("the JSON chunk is not an object");
  return document;
}

/** Points, lines, line loops and strips, triangles, strips and fans; none given means triangles. */
const DRAWING_MODES = new Set<unknown>([undefined, 0, 1, 2, 3, 4, 5, 6]);
/** The morph target attributes the renderer reads. */
const MORPHED = new Set(["POSITION", "NORMAL", "COLOR_0"]);

/** Readers of what accessors hold in the binary chunk. */
interface Values {
  /** The largest component of an unsigned-integer accessor. */
  largest(accessor: Accessor): number;
  /** Refuses a float accessor holding a value that is not finite. */
  refuseNonFinite(accessor: Accessor, what: string): void;
}

/**
 * What each mesh costs where a node shows it. Every index must name a vertex (the trimming step
 * makes an array as long as the largest index, and walks the whole buffer view of the indices, so
 * they must be packed), every attribute and morph target must have as many elements as the
 * positions, and positions (morphed ones too) and skin weights must be finite numbers.
 */
function readMeshes(doc: Json, accessors: readonly Accessor[], values: Values, materials: number, totals: GlbTotals): MeshCost[] {
  const meshes = entries(doc, "meshes", GLB_TOTALS.meshes);
  totals.meshes = meshes.length;
  const indexed = new Map<Accessor, number>();
  /** Per geometry the primitives that share it. */
  const geometries = new Map<string, number>();
  const keys: string[][] = [];
  const weights = new Set<Accessor>();
  const morphs = new Set<Accessor>();
  const positions = new Set<Accessor>();
  const costs = meshes.map((mesh): MeshCost => {
    if (!Array.isArray(mesh.primitives)) refuse("a mesh has no primitives");
    textName(mesh, "a mesh");
    const primitives = entries(mesh, "primitives", GLB_TOTALS.primitives);
    add(totals, "primitives", primitives.length);
    if (mesh.weights !== undefined) numbers(mesh.weights, 0, "a mesh's morph weights");
    const cost: MeshCost = { primitives: primitives.length, draws: 0, vertices: 0, indices: 0, joints: [], materials: [] };
    keys.push([]);
    for (const primitive of primitives) {
      // The loader makes one geometry per set of accessors, whichever primitives share it.
      const key = JSON.stringify([primitive.attributes, primitive.indices, primitive.targets]);
      const geometry = !geometries.has(key);
      geometries.set(key, (geometries.get(key) ?? 0) + 1);
      (keys.at(-1) as string[]).push(key);
      if (!isObject(primitive.attributes)) refuse("a primitive has no attributes");
      if (!DRAWING_MODES.has(primitive.mode)) refuse("a primitive's mode is not one the loader draws");
      if (primitive.attributes.POSITION === undefined) refuse("a primitive has no positions");
      if (path(primitive, "extensions", DRACO)) refuse(`a primitive is compressed with ${DRACO}`);
      const position = accessors[reference(primitive.attributes.POSITION, accessors.length, "attribute POSITION")];
      positions.add(position);
      const vertices = position.count;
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
        const morph = sameCount(value, "a morph target");
        morphs.add(morph);
        if (MORPHED.has(name)) morphed++;
        if (name === "POSITION") positions.add(morph);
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
  for (const [indices, vertices] of indexed) if (values.largest(indices) >= vertices) refuse("an index names a vertex the primitive does not have");
  for (const accessor of positions) values.refuseNonFinite(accessor, "a vertex position");
  for (const accessor of weights) values.refuseNonFinite(accessor, "skin weights");
  return costs;
}

/**
 * Adds the pixels each picture a material shows declares, once per way a texture samples it; a
 * picture in any other format has no size we can trust, and a JPEG picture of more scans than
 * encoders write costs its decoder many times its size. Every texture must name the picture the
 * loader reads for it: a WebP or AVIF extension's, or else the core one.
 */
function readPictures(doc: Json, bin: Uint8Array, views: readonly View[], used: ReadonlySet<number>, totals: GlbTotals): void {
  const images = entries(doc, "images", GLB_TOTALS.images);
  totals.images = images.length;
  const pixels = images.map((image) => {
    if (image.uri !== undefined) refuse("a picture lies outside the file");
    const view = views[reference(image.bufferView, views.length, "a picture's buffer view")];
    const bytes = bin.subarray(view.byteOffset, view.byteOffset + view.byteLength);
    const size = sniffPictureSize(bytes);
    if (!size) refuse("a picture is not a PNG, JPEG or WebP picture");
    const scans = jpegScans(bytes);
    if (scans === undefined) refuse("a JPEG picture's segments cannot be followed");
    if (scans > MAX_JPEG_SCANS) refuse(`a JPEG picture has more than ${MAX_JPEG_SCANS} scans`);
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
    const formats = TEXTURE_FORMATS.filter((name) => extensions[name]);
    for (const name of formats) reference(path(extensions[name], "source"), images.length, "a texture's picture");
    if (formats.length === 0) reference(texture.source, images.length, "a texture's picture");
    const sources = [texture.source, ...TEXTURE_SOURCE_EXTENSIONS.map((name) => path(extensions[name], "source"))];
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

/** Joints per skin; each skin's inverse bind matrices must cover its joints, in finite numbers. */
function readSkins(doc: Json, accessors: readonly Accessor[], values: Values, nodes: number, totals: GlbTotals): number[] {
  return entries(doc, "skins", GLB_TOTALS.skinJoints).map((skin) => {
    const joints = references(skin, "joints", nodes).length;
    if (joints === 0) refuse("a skin has no joints");
    add(totals, "skinJoints", joints);
    if (skin.inverseBindMatrices !== undefined) {
      const matrices = packed(accessors[reference(skin.inverseBindMatrices, accessors.length, "a skin's matrices")], "a skin's matrices");
      if (matrices.size !== 16 || matrices.component !== 4 || matrices.count < joints) refuse("a skin's matrices do not cover its joints");
      values.refuseNonFinite(matrices, "a skin's matrices");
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

/** A GLB file's document and binary chunk, read within the limits on the JSON; throws `Refused`. */
export interface GlbDocument {
  readonly doc: Json;
  readonly bin: Uint8Array;
  readonly totals: GlbTotals;
}

export function readGlbDocument(bytes: Uint8Array): GlbDocument {
  const totals = emptyTotals();
  const { json, bin } = readChunks(bytes);
  totals.jsonBytes = json.length;
  return { doc: readDocument(json, totals), bin, totals };
}

/** What loading the document would ask for; throws `Refused` where a reference or a length is wrong or a total too high. */
export function measureDocument({ doc, bin, totals: read }: GlbDocument): GlbTotals {
  const totals = { ...read };
  readExtensions(doc);
  refuseNonFiniteNumbers(doc);
  const { views, copied } = readViews(doc, bin, totals);
  // Each buffer view the loader reads is a copy: views may overlap, but not copy the file many times over.
  if (copied > 2 * bin.length) refuse("the buffer views copy the binary chunk more than twice");
  const accessors = readAccessors(doc, views, totals);
  const materials = entries(doc, "materials", GLB_TOTALS.materials);
  totals.materials = materials.length;
  const data = new DataView(bin.buffer, bin.byteOffset, bin.byteLength);
  // Floats in the byte order of the machine: little-endian, as glTF's, on every one the pages run on.
  const floats = bin.byteOffset % 4 === 0 ? new Float32Array(bin.buffer, bin.byteOffset, bin.byteLength >>> 2) : undefined;
  const finite = new Set<Accessor>();
  const values: Values = {
    largest: (accessor) => largestComponent(accessor, views, data),
    refuseNonFinite: (accessor, what) => {
      if (!finite.has(accessor)) refuseNonFinite(accessor, views, data, floats, what);
      finite.add(accessor);
    },
  };
  const meshes = readMeshes(doc, accessors, values, materials.length, totals);
  const listed = (key: string) => (Array.isArray(doc[key]) ? (doc[key] as unknown[]).length : 0);
  readPictures(doc, bin, views, texturesUsed(doc, materials, listed("textures"), listed("images")), totals);
  const nodes = listed("nodes");
  const skins = readSkins(doc, accessors, values, nodes, totals);
  const instances = readInstancing(doc, accessors, values.refuseNonFinite);
  const scene = readScene(doc, meshes, skins, instances, (accessor) => values.largest(accessors[accessor]), totals);
  readAnimations(doc, accessors, scene, meshes, totals);
  readVrm(doc, { scene, meshes, materials }, totals);
  return totals;
}

/** The totals of a file that passes the container and reference checks and every limit (for measuring our own models). */
export function glbTotals(bytes: Uint8Array): GlbTotals | string {
  try {
    return measureDocument(readGlbDocument(bytes));
  } catch (error) {
    if (error instanceof Refused) return error.message;
    throw error;
  }
}
