// The buffer views and accessors of a glTF document, each checked against the binary chunk, and
// readers of the values an accessor holds.
import { readViewExtensions } from "./glb-extensions";
import { entries, isObject, numbers, reference, refuse, whole, type Json } from "./glb-json";
import { GLB_TOTALS, type GlbTotals } from "./glb-totals";

const COMPONENT_BYTES = new Map<unknown, number>([[5120, 1], [5121, 1], [5122, 2], [5123, 2], [5125, 4], [5126, 4]]);
export const INDEX_BYTES = new Map<unknown, number>([[5121, 1], [5123, 2], [5125, 4]]);
const FLOAT = 5126;
const TYPE_SIZE = new Map<unknown, number>([["SCALAR", 1], ["VEC2", 2], ["VEC3", 3], ["VEC4", 4], ["MAT2", 4], ["MAT3", 9], ["MAT4", 16]]);

export interface View {
  byteOffset: number;
  byteLength: number;
  byteStride: number;
}

/** Buffer views, checked against the binary chunk: the only buffer a file read from memory has. */
export function readViews(doc: Json, bin: Uint8Array, totals: GlbTotals): { views: View[]; copied: number } {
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
    readViewExtensions(view, buffers.length);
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

export interface Accessor {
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
export function readAccessors(doc: Json, views: readonly View[], totals: GlbTotals): Accessor[] {
  const accessors = entries(doc, "accessors", GLB_TOTALS.accessors);
  totals.accessors = accessors.length;
  return accessors.map((json) => {
    const component = COMPONENT_BYTES.get(json.componentType);
    const size = TYPE_SIZE.get(json.type);
    if (!component || !size) refuse("an accessor's component type or type is unknown");
    const count = whole(json.count, "an accessor's count", 1);
    // The loader reads a position accessor's bounds component by component.
    for (const bound of ["min", "max"]) if (json[bound] !== undefined) numbers(json[bound], size, `an accessor's ${bound}`);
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

/** Where an accessor's values lie in the binary chunk: `count` elements from `at`, `stride` bytes apart. */
interface Run {
  at: number;
  count: number;
  stride: number;
}

/** The runs of an accessor's values: its data, then the values its sparse part puts in. */
function runs(accessor: Accessor, views: readonly View[]): Run[] {
  const { json, count, component, size, stride } = accessor;
  const element = component * size;
  const found: Run[] = [];
  if (json.bufferView !== undefined) {
    const view = views[json.bufferView as number];
    found.push({ at: view.byteOffset + ((json.byteOffset as number | undefined) ?? 0), count, stride: stride || element });
  }
  if (isObject(json.sparse) && isObject(json.sparse.values)) {
    const view = views[json.sparse.values.bufferView as number];
    found.push({ at: view.byteOffset + ((json.sparse.values.byteOffset as number | undefined) ?? 0), count: json.sparse.count as number, stride: element });
  }
  return found;
}

/** The largest component an unsigned-integer accessor holds. */
export function largestComponent(accessor: Accessor, views: readonly View[], bin: DataView): number {
  const { component, size } = accessor;
  let most = 0;
  for (const run of runs(accessor, views))
    for (let i = 0, at = run.at; i < run.count; i++, at += run.stride)
      for (let k = 0, c = at; k < size; k++, c += component) {
        const value = component === 1 ? bin.getUint8(c) : component === 2 ? bin.getUint16(c, true) : bin.getUint32(c, true);
        if (value > most) most = value;
      }
  return most;
}

/**
 * Refuses a float accessor holding infinity or not-a-number: a position, weight or matrix made of
 * them draws nothing, and nothing says why. Whole numbers are always finite. `floats` is the binary
 * chunk as floats, where it lies on a four-byte boundary (as a GLB's does).
 */
export function refuseNonFinite(accessor: Accessor, views: readonly View[], bin: DataView, floats: Float32Array | undefined, what: string): void {
  if (accessor.json.componentType !== FLOAT) return;
  const { size } = accessor;
  for (const run of runs(accessor, views)) {
    // x - x is 0 for every finite x, and not-a-number for infinities and not-a-number.
    if (floats && run.at % 4 === 0 && run.stride % 4 === 0) {
      for (let i = 0, at = run.at / 4; i < run.count; i++, at += run.stride / 4)
        for (let k = 0; k < size; k++) if (floats[at + k] - floats[at + k] !== 0) refuse(`${what} holds a value that is not a finite number`);
    } else {
      for (let i = 0, at = run.at; i < run.count; i++, at += run.stride)
        for (let k = 0; k < size; k++) if (!Number.isFinite(bin.getFloat32(at + 4 * k, true))) refuse(`${what} holds a value that is not a finite number`);
    }
  }
}

export const byteLength = (accessor: Accessor): number => accessor.count * accessor.component * accessor.size;

/** Refuses an accessor whose buffer view has a stride: only vertex data may be interleaved. */
export function packed(accessor: Accessor, what: string): Accessor {
  if (accessor.stride !== 0) refuse(`${what} lie in a buffer view with a stride`);
  return accessor;
}

