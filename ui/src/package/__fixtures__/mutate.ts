// Mutations of character packages for the loader's mutation run: raw bytes, ZIP record fields,
// and the package's contents (JSON documents, SVG and raster pictures, entries), re-zipped.
import { unzipSync, zipSync, type Zippable } from "fflate";

export type Rng = () => number;

const int = (r: Rng, n: number) => Math.floor(r() * n);
const pick = <T>(r: Rng, list: readonly T[]): T => list[int(r, list.length)];
/** Mostly small counts, now and then a large one. */
const count = (r: Rng, max: number) => Math.min(max, Math.floor(Math.exp(r() ** 3 * Math.log(max + 1))));

export interface Seed {
  readonly name: string;
  readonly bytes: Uint8Array;
  readonly files: ReadonlyMap<string, Uint8Array>;
}

export function makeSeed(name: string, bytes: Uint8Array): Seed {
  return { name, bytes, files: new Map(Object.entries(unzipSync(bytes))) };
}

export interface Mutant {
  readonly bytes: Uint8Array;
  /** The mutations applied, for the report. */
  readonly how: string[];
}

// ---- raw bytes ----

const INTERESTING_8 = [0, 1, 0x7f, 0x80, 0xff, 0x20, 0x22, 0x5b, 0x7b];
const INTERESTING_32 = [0, 1, 0xff, 0xffff, 0x10000, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff, 4096, 4097, 67_108_865];

function concat(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) out.set(p, (at += p.length) - p.length);
  return out;
}

function setU32(b: Uint8Array, at: number, v: number): void {
  for (let i = 0; i < 4 && at + i < b.length; i++) b[at + i] = (v >>> (8 * i)) & 0xff;
}

function mutateBytes(r: Rng, input: Uint8Array, how: string[]): Uint8Array {
  let b: Uint8Array = input.slice();
  for (let n = 1 + int(r, 8); n > 0 && b.length > 0; n--) {
    const at = int(r, b.length);
    switch (int(r, 7)) {
      case 0:
        b[at] ^= 1 << int(r, 8);
        how.push(`flip bit at ${at}`);
        break;
      case 1:
        b[at] = pick(r, INTERESTING_8);
        how.push(`byte at ${at}`);
        break;
      case 2:
        setU32(b, at, pick(r, INTERESTING_32));
        how.push(`u32 at ${at}`);
        break;
      case 3: {
        const len = count(r, Math.min(4096, b.length - at));
        const from = int(r, b.length);
        b = concat(b.subarray(0, at), b.slice(from, from + len), b.subarray(at));
        how.push(`copy ${len} bytes to ${at}`);
        break;
      }
      case 4: {
        const len = count(r, b.length - at);
        b = concat(b.subarray(0, at), b.subarray(at + len));
        how.push(`delete ${len} bytes at ${at}`);
        break;
      }
      case 5:
        b = b.slice(0, at);
        how.push(`truncate to ${at}`);
        break;
      default: {
        const junk = new Uint8Array(count(r, 70_000)).map(() => int(r, 256));
        b = concat(b, junk);
        how.push(`append ${junk.length} bytes`);
      }
    }
  }
  return b;
}

// ---- ZIP records ----

const CENTRAL_FIELDS: [string, number, 2 | 4][] = [
  ["flags", 8, 2],
  ["method", 10, 2],
  ["crc", 16, 4],
  ["compressed size", 20, 4],
  ["size", 24, 4],
  ["name length", 28, 2],
  ["extra length", 30, 2],
  ["comment length", 32, 2],
  ["local offset", 42, 4],
];
const END_FIELDS: [string, number, 2 | 4][] = [
  ["entries on disk", 8, 2],
  ["entries", 10, 2],
  ["directory size", 12, 4],
  ["directory offset", 16, 4],
  ["comment length", 20, 2],
];

function setField(b: Uint8Array, at: number, width: 2 | 4, v: number): void {
  for (let i = 0; i < width; i++) b[at + i] = (v >>> (8 * i)) & 0xff;
}

function getField(b: Uint8Array, at: number, width: 2 | 4): number {
  let v = 0;
  for (let i = width - 1; i >= 0; i--) v = v * 256 + b[at + i];
  return v;
}

function fieldValue(r: Rng, old: number, width: 2 | 4): number {
  const max = width === 2 ? 0xffff : 0xffffffff;
  switch (int(r, 4)) {
    case 0:
      return Math.max(0, Math.min(max, old + pick(r, [-1, 1, -2, 2, 30, -30, 46, 4096])));
    case 1:
      return pick(r, [0, 1, max, max - 1, max >>> 1]);
    case 2:
      return int(r, max + 1);
    default:
      return Math.min(max, old * pick(r, [2, 16, 1000]));
  }
}

/** Offsets of the end record and the central records, found the simple way. */
function zipLayout(b: Uint8Array): { end: number; central: number[] } | undefined {
  let end = -1;
  for (let at = b.length - 22; at >= 0 && at >= b.length - 22 - 0xffff; at--) {
    if (b[at] === 0x50 && b[at + 1] === 0x4b && b[at + 2] === 5 && b[at + 3] === 6) {
      end = at;
      break;
    }
  }
  if (end < 0) return undefined;
  const central: number[] = [];
  for (let at = getField(b, end + 16, 4); central.length < 0xffff && at + 46 <= b.length; ) {
    if (!(b[at] === 0x50 && b[at + 1] === 0x4b && b[at + 2] === 1 && b[at + 3] === 2)) break;
    central.push(at);
    at += 46 + getField(b, at + 28, 2) + getField(b, at + 30, 2) + getField(b, at + 32, 2);
  }
  return { end, central };
}

function mutateZip(r: Rng, input: Uint8Array, how: string[]): Uint8Array {
  const layout = zipLayout(input);
  if (!layout || layout.central.length === 0) return mutateBytes(r, input, how);
  const { end, central } = layout;
  if (r() < 0.15) {
    // Repeat one central record many times: entries sharing one local record.
    const at = pick(r, central);
    const len = 46 + getField(input, at + 28, 2) + getField(input, at + 30, 2) + getField(input, at + 32, 2);
    const copies = count(r, 70_000);
    const out = new Uint8Array(end + copies * len + (input.length - end));
    out.set(input.subarray(0, end));
    for (let i = 0; i < copies; i++) out.set(input.subarray(at, at + len), end + i * len);
    const tail = end + copies * len;
    out.set(input.subarray(end), tail);
    const entries = Math.min(0xffff, central.length + copies);
    setField(out, tail + 8, 2, entries);
    setField(out, tail + 10, 2, entries);
    setField(out, tail + 12, 4, tail - getField(input, end + 16, 4));
    how.push(`repeat a central record ${copies} times`);
    return out;
  }
  const b = input.slice();
  for (let n = 1 + int(r, 3); n > 0; n--) {
    if (r() < 0.2) {
      const [name, off, width] = pick(r, END_FIELDS);
      setField(b, end + off, width, fieldValue(r, getField(b, end + off, width), width));
      how.push(`end record ${name}`);
    } else {
      const at = pick(r, central);
      const [name, off, width] = pick(r, CENTRAL_FIELDS);
      const v = fieldValue(r, getField(b, at + off, width), width);
      setField(b, at + off, width, v);
      // The local header mirrors some fields; change it too half the time.
      const local = getField(b, at + 42, 4);
      const localOff = { flags: 6, method: 8, crc: 14, "compressed size": 18, size: 22 }[name];
      if (localOff !== undefined && r() < 0.5 && local + 30 <= b.length) setField(b, local + localOff, width, v);
      how.push(`central ${name}`);
    }
  }
  return b;
}

// ---- contents ----

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

const SCALARS: Json[] = [null, true, false, 0, -0, 1, -1, 0.5, 1e308, -1e308, 5e-324, 4096, 4097, 2 ** 53, "", "x", "#ff00ff", "a/../b", "/abs", "ÄÖ", "\ud800", "parts/body.svg"];

function randomScalar(r: Rng): Json {
  if (r() < 0.1) return "x".repeat(count(r, 2_000_000));
  return pick(r, SCALARS);
}

/** Every container and key of a document: where a mutation may act. */
function slots(doc: Json): [Json[] | { [key: string]: Json }, string | number][] {
  const out: [Json[] | { [key: string]: Json }, string | number][] = [];
  const stack: Json[] = [doc];
  while (stack.length && out.length < 100_000) {
    const v = stack.pop()!;
    if (Array.isArray(v)) v.forEach((x, i) => (out.push([v, i]), stack.push(x)));
    else if (v && typeof v === "object") for (const [k, x] of Object.entries(v)) out.push([v, k]), stack.push(x);
  }
  return out;
}

function mutateTree(r: Rng, doc: Json, how: string[]): Json {
  const all = slots(doc);
  if (all.length === 0) return randomScalar(r);
  for (let n = 1 + int(r, 4); n > 0; n--) {
    const [parent, key] = pick(r, all);
    const node = (parent as Record<string | number, Json>)[key];
    const set = (v: Json) => ((parent as Record<string | number, Json>)[key] = v);
    switch (int(r, 8)) {
      case 7: {
        // Widen a map: many keys, all holding a copy of one value.
        const target = node && typeof node === "object" && !Array.isArray(node) ? node : parent;
        if (Array.isArray(target)) break;
        const size = JSON.stringify(node ?? null).length;
        const value = size < 200 ? structuredClone(node ?? null) : 0;
        const keys = Math.min(count(r, 1_000_000), Math.floor(16e6 / (Math.min(size, 200) + 10)));
        for (let i = 0; i < keys; i++) target[`k${i}`] = r() < 0.5 ? value : i;
        how.push(`json: ${keys} keys`);
        break;
      }
      case 0:
        set(randomScalar(r));
        how.push(`json: scalar at ${key}`);
        break;
      case 1:
        if (Array.isArray(parent)) parent.splice(key as number, 1);
        else delete parent[key as string];
        how.push(`json: remove ${key}`);
        break;
      case 2: {
        const [list, item] = Array.isArray(node) && node.length ? [node, node[0]] : [parent, node];
        if (!Array.isArray(list)) break;
        // Kept to a few megabytes: the loader refuses a document of more than 8 MiB unread.
        const times = Math.min(count(r, 100_000), Math.floor(16e6 / (JSON.stringify(item ?? null).length + 1)));
        for (let i = 0; i < times; i++) list.push(structuredClone(item));
        how.push(`json: repeat ${times} times`);
        break;
      }
      case 3: {
        let v = node;
        const levels = count(r, 200);
        for (let i = 0; i < levels; i++) v = r() < 0.5 ? [v] : { k: v };
        set(v);
        how.push(`json: wrap ${levels} levels`);
        break;
      }
      case 4: {
        const [from, fromKey] = pick(r, all);
        const value = Object.hasOwn(from, fromKey) ? (from as Record<string | number, Json>)[fromKey] : null;
        set(structuredClone(value));
        how.push(`json: copy another value to ${key}`);
        break;
      }
      case 5:
        if (!Array.isArray(parent)) parent[pick(r, ["extra", "__proto__", "constructor", "id", "mask", "slot"])] = randomScalar(r);
        how.push("json: add a key");
        break;
      default:
        if (typeof node === "string") set(node + pick(r, ["", "A", "..", "/", " ", "\u0000", "\ud800", ".png", ".webp", ".SVG"]));
        else if (typeof node === "number") set(node * pick(r, [-1, 2, 1e6, 0.5]) + pick(r, [0, 1, -1]));
        how.push(`json: nudge ${key}`);
    }
  }
  return doc;
}

/** A few random changes to a parsed JSON document (which they change in place). */
export function mutateJson(r: Rng, doc: unknown): unknown {
  return mutateTree(r, doc as Json, []);
}

function mutateJsonText(r: Rng, text: string, how: string[]): string {
  const at = int(r, text.length + 1);
  switch (int(r, 4)) {
    case 0: {
      const n = count(r, 4_000_000);
      how.push(`json text: ${n} open brackets`);
      return text.slice(0, at) + pick(r, ["[", "{\"a\":", "[{\"k\":"]).repeat(n) + text.slice(at);
    }
    case 1: {
      const n = count(r, 2_000_000);
      how.push(`json text: ${n} nested arrays`);
      return text.slice(0, at) + "[".repeat(n) + "0" + "]".repeat(n) + text.slice(at);
    }
    case 2:
      how.push("json text: cut");
      return text.slice(0, at);
    default:
      how.push("json text: junk");
      return text.slice(0, at) + pick(r, ['"', "\\", "\ud800", ",", "}", "]", "1e999", "-", "\u2028"]) + text.slice(at);
  }
}

const SVG_SNIPPETS = [
  "<script>x</script>",
  "< script",
  "<foreignObject/>",
  ' onload="x"',
  ' href="http://x"',
  " href = ' //x'",
  "url(" + " ".repeat(100_000),
  "url('" + " ".repeat(50_000) + "'",
  "@import",
  "<!ENTITY",
  "{{fur}}",
  "{{ fur | darken : 0.5 }}",
  "{{" + " ".repeat(100_000),
  " on" + "a".repeat(100_000),
  "<" + " ".repeat(100_000),
  // What the cost of a picture is measured from: elements, ids and the references between them.
  '<g id="a"><use href="#a"/></g>',
  '<use href="#a"/><use xlink:href="#a"/>',
  ' id="a"',
  ' fill="url(#a)"',
  ' marker-mid="url(#a)" d="' + "0 ".repeat(10_000) + '"',
  "<style>*{fill:url(#a)}</style>",
  '<image href="data:image/svg+xml,%3Csvg%3E%3Cuse href=%22%23a%22/%3E%3C/svg%3E"/>',
  "<g/>".repeat(20_000),
  "<!--",
  "<![CDATA[",
  '"',
];

function mutateSvg(r: Rng, bytes: Uint8Array, how: string[]): Uint8Array {
  const text = new TextDecoder().decode(bytes);
  const at = int(r, text.length + 1);
  const snippet = pick(r, SVG_SNIPPETS);
  const times = r() < 0.1 ? count(r, 80) : 1;
  how.push(`svg: insert ${JSON.stringify(snippet.slice(0, 12))} x${times}`);
  return new TextEncoder().encode(text.slice(0, at) + snippet.repeat(times) + text.slice(at));
}

/** A raster picture header declaring a random size, possibly broken. */
function pictureHeader(r: Rng, kind: "png" | "webp"): Uint8Array {
  const w = pick(r, [0, 1, 64, 4096, 4097, 16383, 40_000, 0x7fffffff, 0xffffffff, int(r, 100_000)]);
  const h = pick(r, [0, 1, 64, 4096, 4097, 16383, 40_000, int(r, 100_000)]);
  const b = new Uint8Array(64);
  const put = (at: number, s: string) => [...s].forEach((c, i) => (b[at + i] = c.charCodeAt(0)));
  if (kind === "png") {
    b.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
    put(12, "IHDR");
    new DataView(b.buffer).setUint32(16, w >>> 0);
    new DataView(b.buffer).setUint32(20, h >>> 0);
  } else {
    put(0, "RIFF");
    put(8, "WEBP");
    const v = new DataView(b.buffer);
    const form = pick(r, ["VP8X", "VP8L", "VP8 "]);
    put(12, form);
    if (form === "VP8X") {
      for (let i = 0; i < 3; i++) (b[24 + i] = ((w - 1) >>> (8 * i)) & 0xff), (b[27 + i] = ((h - 1) >>> (8 * i)) & 0xff);
    } else if (form === "VP8L") {
      b[20] = 0x2f;
      v.setUint32(21, (((w - 1) & 0x3fff) | (((h - 1) & 0x3fff) << 14)) >>> 0, true);
    } else {
      b.set([0x9d, 0x01, 0x2a], 23);
      v.setUint16(26, w & 0xffff, true);
      v.setUint16(28, h & 0xffff, true);
    }
  }
  return r() < 0.2 ? mutateBytes(r, b, []) : b;
}

function mutateFiles(r: Rng, seed: Seed, how: string[]): Map<string, Uint8Array> {
  const files = new Map(seed.files);
  const names = [...files.keys()];
  for (let n = 1 + int(r, 3); n > 0; n--) {
    const choice = int(r, 10);
    if (choice < 5) {
      const name = pick(r, ["manifest.json", "rig.json", "rig.json"]);
      const text = new TextDecoder().decode(files.get(name) ?? new Uint8Array());
      let out: string;
      if (choice < 4) {
        let doc: Json;
        try {
          doc = JSON.parse(text) as Json;
        } catch {
          continue;
        }
        try {
          out = JSON.stringify(mutateTree(r, doc, how), null, r() < 0.3 ? 2 : undefined);
        } catch {
          continue; // grew past what a string can hold
        }
      } else {
        out = mutateJsonText(r, text, how);
      }
      files.set(name, new TextEncoder().encode(out));
    } else if (choice < 7) {
      const svg = names.filter((x) => x.endsWith(".svg"));
      if (svg.length) {
        const name = pick(r, svg);
        files.set(name, mutateSvg(r, files.get(name)!, how));
      }
    } else if (choice === 7) {
      // Point parts at a raster picture.
      const kind = pick(r, ["png", "webp"] as const);
      const path = `parts/p.${kind}`;
      files.set(path, pictureHeader(r, kind));
      let rig: { parts?: { image: string }[] };
      try {
        rig = JSON.parse(new TextDecoder().decode(files.get("rig.json") ?? new Uint8Array()));
      } catch {
        continue;
      }
      const parts = rig && Array.isArray(rig.parts) ? rig.parts : [];
      for (const part of parts) if (r() < 0.5 && part && typeof part === "object") part.image = path;
      files.set("rig.json", new TextEncoder().encode(JSON.stringify(rig)));
      how.push(`${kind} picture for some parts`);
    } else if (choice === 8) {
      const extra = count(r, 6000);
      for (let i = 0; i < extra; i++) files.set(`e/${i}`, new Uint8Array());
      how.push(`${extra} empty entries`);
    } else {
      const name = pick(r, names);
      if (r() < 0.5) files.delete(name);
      else files.set(name, new Uint8Array(count(r, 10_000_000)));
      how.push(`replace or drop ${name}`);
    }
  }
  return files;
}

function rezip(r: Rng, files: ReadonlyMap<string, Uint8Array>): Uint8Array {
  const level = pick(r, [0, 1, 9] as const);
  const zippable: Zippable = {};
  for (const [name, bytes] of files) zippable[name] = [bytes, { level: bytes.length ? level : 0 }];
  return zipSync(zippable);
}

// ---- the mix ----

/** One mutant of a randomly chosen seed. */
export function mutatePackage(r: Rng, seeds: readonly Seed[]): Mutant {
  const seed = pick(r, seeds);
  const how = [seed.name];
  const roll = r();
  let bytes: Uint8Array;
  if (roll < 0.3) bytes = mutateBytes(r, seed.bytes, how);
  else if (roll < 0.55) bytes = mutateZip(r, seed.bytes, how);
  else if (roll < 0.95) {
    bytes = rezip(r, mutateFiles(r, seed, how));
    if (r() < 0.2) bytes = r() < 0.5 ? mutateZip(r, bytes, how) : mutateBytes(r, bytes, how);
  } else {
    const other = pick(r, seeds);
    const cut = int(r, Math.min(seed.bytes.length, other.bytes.length));
    bytes = concat(seed.bytes.subarray(0, cut), other.bytes.subarray(cut));
    how.push(`splice with ${other.name} at ${cut}`);
  }
  // Anything past 64 MiB is refused before it is read; copying more to the loader only wastes time.
  return { bytes: bytes.length > 67_108_865 ? bytes.subarray(0, 67_108_865) : bytes, how };
}
