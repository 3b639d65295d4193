// What one model may ask of the page: the loader's work and memory, and the work of every frame,
// worked out from the file before anything is built. The built-in characters and the designer
// kit's models use a small part of each; ordinary exported models (tens of thousands of vertices,
// dozens of materials, a few hundred spring joints) stay well within them; a model at every limit
// at once still loads in seconds and within a few hundred megabytes, apart from its pictures.
import { refuse } from "./glb-json";

export const GLB_TOTALS = {
  /** The JSON chunk, as the settings page reads it. */
  jsonBytes: 32 * 1024 * 1024,
  /** Arrays and objects of the JSON chunk, counted before it is parsed. */
  jsonContainers: 262_144,
  /** Values of the JSON chunk's arrays and objects, counted before it is parsed. */
  jsonValues: 4_194_304,
  nodes: 16_384,
  /** Levels of the node tree: the loader and three.js walk it recursively. */
  nodeDepth: 256,
  meshes: 8_192,
  /** Primitives of all meshes: each becomes a geometry. */
  primitives: 8_192,
  materials: 4_096,
  textures: 4_096,
  images: 1_024,
  accessors: 65_536,
  bufferViews: 65_536,
  /** Joints of all skins. */
  skinJoints: 65_536,
  /** Tracks of all animations: a channel of morph weights makes one for each primitive of its node's mesh. */
  animationChannels: 65_536,
  /**
   * Objects the loader makes: every node of every scene (a node in several is copied for each),
   * the meshes' primitives, cameras and lights, every collider and spring joint listed (used or
   * not) and every expression. Each is kept up to date every frame.
   */
  objects: 32_768,
  /** Lights the model brings into the scene: each adds to the shading of every pixel. */
  lights: 8,
  /**
   * Primitives shown, over every node that shows a mesh: a draw each, every frame (primitives that
   * share a geometry draw each other's outline groups too, so each counts as many as share it).
   */
  drawnPrimitives: 2_048,
  /** Vertices shown, over every node that shows a mesh: per primitive its vertex count, or its index count when smaller. */
  vertices: 4_000_000,
  /** Vertices drawn every frame, over every node that shows a mesh: per primitive its index count, or its vertex count. */
  indices: 16_000_000,
  /**
   * Per geometry its drawn vertices times the attributes its morph targets move: the texture the
   * renderer packs them into (16 bytes each, kept in the page as well as on the GPU: 256 MB each
   * at the limit), and what trimming copies. As many as eight million vertices times targets, each
   * moving positions and normals.
   */
  morphVertices: 16_000_000,
  /** Bytes of vertex data and indices, per geometry the loader makes: what the renderer uploads. */
  geometryBytes: 128 * 1024 * 1024,
  /** Joints of each skinned primitive shown, times the skins its skeleton may be merged with. */
  skinMerges: 8_000_000,
  /** Pixels decoded: each picture once per way of sampling it. Twelve of 4096 × 4096. */
  texturePixels: 12 * 4096 * 4096,
  /**
   * Bytes the loader allocates afresh (zeroed arrays for accessors without a buffer view, copies of
   * sparse ones), other than morph targets, which `morphVertices` bounds.
   */
  allocatedBytes: 64 * 1024 * 1024,
  /** Colliders listed, used or not. */
  colliders: 1_024,
  /** Spring joints made: VRM 1.0 joints, and for VRM 0.x every object below each bone a group names. */
  springJoints: 2_048,
  /**
   * Spring work every frame: per joint the colliders it tests and the objects below its bone it
   * updates (up to the next bone with joints), so that joints sharing a node each count.
   */
  springWork: 100_000,
  /** Expressions made (each an object, a parameter and a weight every frame). */
  expressions: 512,
  /** Expression work every frame: each bind times the primitives or materials it reaches. */
  expressionWork: 65_536,
  /** Node constraint work every frame: each constraint walks the ancestors of what it depends on. */
  constraintWork: 65_536,
  /**
   * Work done once while loading: ordering the spring joints (each walks the ancestors of its
   * parent and colliders, and the joints on them), finding what expression binds and first-person
   * annotations name, and matching material binds.
   */
  setupWork: 8_000_000,
} as const;

export type GlbTotals = { -readonly [K in keyof typeof GLB_TOTALS]: number };

export function emptyTotals(): GlbTotals {
  return Object.fromEntries(Object.keys(GLB_TOTALS).map((key) => [key, 0])) as GlbTotals;
}

/** Adds to a total and refuses at once when it goes above its limit, before more is read. */
export function add(totals: GlbTotals, key: keyof GlbTotals, amount: number): void {
  totals[key] += amount;
  if (totals[key] > GLB_TOTALS[key]) refuse(`${key} ${totals[key]} is above ${GLB_TOTALS[key]}`);
}
