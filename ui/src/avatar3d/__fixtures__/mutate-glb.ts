// Mutations of GLB models for the 3D loader's mutation run: the glTF document's numbers turned to
// other values or to other valid references, keys deleted, lists repeated or cut, parts copied into
// other parts, values of another type, and bytes of the binary chunk overwritten.
import { glb, readGlb } from "./vrm-writer";

export type Rng = () => number;

type Json = Record<string, unknown>;
type Container = Json | unknown[];
/** A place in the document: the container and the key or index in it. */
type Place = { parent: Container; key: string | number; path: string };

const int = (r: Rng, n: number) => Math.floor(r() * n);
const pick = <T>(r: Rng, list: readonly T[]): T => list[int(r, list.length)];
/** Mostly small counts, now and then a large one. */
const count = (r: Rng, max: number) => Math.min(max, Math.floor(Math.exp(r() ** 3 * Math.log(max + 1))));

const INTERESTING = [0, 1, 2, 3, 4, 255, 256, 65_535, 65_536, 2 ** 31 - 1, 2 ** 32 - 2, 1e9, 0.5, -1, -2];
/** The lists a reference may point into. */
const LISTS = ["nodes", "meshes", "accessors", "bufferViews", "materials", "textures", "images", "samplers", "skins", "scenes"];

export interface GlbSeed {
  readonly name: string;
  readonly bytes: Uint8Array;
  readonly json: Json;
  readonly body: Uint8Array;
}

export function makeGlbSeed(name: string, bytes: Uint8Array): GlbSeed {
  const { json, body } = readGlb(bytes);
  return { name, bytes, json, body };
}

export interface GlbMutant {
  readonly bytes: Uint8Array;
  /** The mutations applied, for the report. */
  readonly how: string[];
}

/** Every place of the document, containers first. */
function places(root: Json): Place[] {
  const found: Place[] = [];
  const walk = (value: unknown, path: string) => {
    if (typeof value !== "object" || value === null) return;
    const container = value as Container;
    for (const [key, child] of Object.entries(container)) {
      const at = Array.isArray(container) ? Number(key) : key;
      const childPath = `${path}/${key}`;
      found.push({ parent: container, key: at, path: childPath });
      walk(child, childPath);
    }
  };
  walk(root, "");
  return found;
}

const get = (place: Place): unknown => (place.parent as Record<string | number, unknown>)[place.key];
const set = (place: Place, value: unknown): void => void ((place.parent as Record<string | number, unknown>)[place.key] = value);

function mutateDocument(r: Rng, json: Json, how: string[]): void {
  const all = places(json);
  const numbers = all.filter((p) => typeof get(p) === "number");
  const lists = all.filter((p) => Array.isArray(get(p)));
  const objects = all.filter((p) => typeof get(p) === "object" && get(p) !== null && !Array.isArray(get(p)));
  switch (int(r, 8)) {
    case 0: {
      const place = pick(r, numbers);
      const old = get(place) as number;
      const value = pick(r, [old + 1, old - 1, int(r, 2 * old + 2), pick(r, INTERESTING)]);
      set(place, value);
      how.push(`${place.path} = ${value}`);
      break;
    }
    case 1: {
      // Another valid reference: the loader follows it somewhere it was not meant to go.
      const place = pick(r, numbers);
      const list = json[pick(r, LISTS)];
      const length = Array.isArray(list) ? list.length : 1;
      const value = int(r, length + 1);
      set(place, value);
      how.push(`${place.path} = ${value} (of ${length})`);
      break;
    }
    case 2: {
      const place = pick(r, all);
      if (Array.isArray(place.parent)) place.parent.splice(place.key as number, 1);
      else delete place.parent[place.key as string];
      how.push(`delete ${place.path}`);
      break;
    }
    case 3: {
      const place = pick(r, lists);
      const list = get(place) as unknown[];
      if (list.length === 0) break;
      const times = count(r, 20_000);
      const item = pick(r, list);
      for (let i = 0; i < times; i++) list.push(structuredClone(item));
      how.push(`${place.path} gets ${times} more copies of an item`);
      break;
    }
    case 4: {
      const place = pick(r, lists);
      const list = get(place) as unknown[];
      const keep = int(r, list.length + 1);
      list.length = keep;
      how.push(`${place.path} cut to ${keep}`);
      break;
    }
    case 5: {
      // A part copied over another of the same name elsewhere (one node's children onto another, ...).
      const from = pick(r, objects);
      const same = all.filter((p) => p.key === from.key && p !== from);
      if (same.length === 0) break;
      const to = pick(r, same);
      set(to, structuredClone(get(from)));
      how.push(`${to.path} = copy of ${from.path}`);
      break;
    }
    case 6: {
      const place = pick(r, all);
      const value = pick(r, [null, "x", {}, [], [0], true, {} as Json]);
      set(place, value);
      how.push(`${place.path} = ${JSON.stringify(value)}`);
      break;
    }
    default: {
      // A whole list entry copied to the end of its list (a node, an accessor, a spring...), then referred to.
      const place = pick(r, lists);
      const list = get(place) as unknown[];
      if (list.length === 0) break;
      list.push(structuredClone(pick(r, list)));
      const target = pick(r, numbers);
      set(target, list.length - 1);
      how.push(`${place.path} gets a copy of an item, named by ${target.path}`);
    }
  }
}

function mutateBody(r: Rng, body: Uint8Array, how: string[]): void {
  if (body.length === 0) return;
  const view = new DataView(body.buffer, body.byteOffset, body.byteLength);
  for (let n = 1 + int(r, 4); n > 0; n--) {
    const at = int(r, body.length - 3);
    const value = pick(r, [0xff, 0xffff, 0xfffffffe, 1, 2 ** 31, int(r, 2 ** 32)]);
    view.setUint32(at, value, true);
    how.push(`body word at ${at} = ${value}`);
  }
}

/** One to four mutations of a seed's document or binary chunk. */
export function mutateGlb(r: Rng, seeds: readonly GlbSeed[]): GlbMutant {
  const seed = pick(r, seeds);
  const how = [seed.name];
  const json = structuredClone(seed.json);
  const body = seed.body.slice();
  for (let n = 1 + count(r, 3); n > 0; n--) {
    if (r() < 0.2) mutateBody(r, body, how);
    else mutateDocument(r, json, how);
  }
  return { bytes: glb(json, body), how };
}
