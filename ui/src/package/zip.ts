// A strict ZIP reader for character packages: stored and deflated entries, ZIP64 records,
// declared sizes and CRC-32 checked, and never more output than an entry declares.
import { Inflate, inflateSync } from "fflate";

export class ZipError extends Error {}

const EOCD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_EOCD = 0x06064b50;
const CENTRAL = 0x02014b50;
const LOCAL = 0x04034b50;
const U32_MAX = 0xffffffff;
const INPUT_CHUNK = 16 * 1024;
/** Deflate cannot expand data by more than this factor. */
const DEFLATE_MAX_RATIO = 1032;

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

export function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

class Reader {
  constructor(private readonly b: Uint8Array) {}
  private need(at: number, n: number): void {
    if (at < 0 || at + n > this.b.length) throw new ZipError("truncated archive");
  }
  u16(at: number): number {
    this.need(at, 2);
    return this.b[at] | (this.b[at + 1] << 8);
  }
  u32(at: number): number {
    this.need(at, 4);
    return (this.b[at] | (this.b[at + 1] << 8) | (this.b[at + 2] << 16) | (this.b[at + 3] << 24)) >>> 0;
  }
  u64(at: number): number {
    const v = this.u32(at) + this.u32(at + 4) * 2 ** 32;
    if (!Number.isSafeInteger(v)) throw new ZipError("size out of range");
    return v;
  }
  bytes(at: number, n: number): Uint8Array {
    this.need(at, n);
    return this.b.subarray(at, at + n);
  }
}

interface Entry {
  name: string;
  method: number;
  flags: number;
  crc: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

function findEnd(r: Reader, length: number): number {
  const lowest = Math.max(0, length - 22 - 0xffff);
  for (let at = length - 22; at >= lowest; at--) if (r.u32(at) === EOCD) return at;
  throw new ZipError("no end of central directory");
}

function readDirectory(data: Uint8Array, maxEntries: number): Entry[] {
  const r = new Reader(data);
  const end = findEnd(r, data.length);
  let count = r.u16(end + 10);
  let offset = r.u32(end + 16);
  if (end >= 20 && r.u32(end - 20) === ZIP64_LOCATOR) {
    const at = r.u64(end - 12);
    if (r.u32(at) !== ZIP64_EOCD) throw new ZipError("bad ZIP64 end record");
    count = r.u64(at + 32);
    offset = r.u64(at + 48);
  }
  if (count > maxEntries) throw new ZipError("too many entries");
  const names = new TextDecoder("utf-8");
  const entries: Entry[] = [];
  let at = offset;
  for (let i = 0; i < count; i++) {
    if (r.u32(at) !== CENTRAL) throw new ZipError("bad central directory");
    const nameLength = r.u16(at + 28);
    const extraLength = r.u16(at + 30);
    const commentLength = r.u16(at + 32);
    const e: Entry = {
      flags: r.u16(at + 8),
      method: r.u16(at + 10),
      crc: r.u32(at + 16),
      compressedSize: r.u32(at + 20),
      size: r.u32(at + 24),
      localOffset: r.u32(at + 42),
      name: names.decode(r.bytes(at + 46, nameLength)),
    };
    readZip64Extra(r, at + 46 + nameLength, extraLength, e);
    entries.push(e);
    at += 46 + nameLength + extraLength + commentLength;
  }
  refuseDuplicates(entries);
  refuseOverlaps(r, entries);
  return entries;
}

/**
 * Names are compared as decoded, the way the files are looked up: two entries of one name would
 * leave the package to whichever one a reader happens to keep.
 */
function refuseDuplicates(entries: readonly Entry[]): void {
  const seen = new Set<string>();
  for (const { name } of entries) {
    if (seen.has(name)) throw new ZipError("duplicate entry name");
    seen.add(name);
  }
}

function dataStart(r: Reader, e: Entry): number {
  if (r.u32(e.localOffset) !== LOCAL) throw new ZipError("bad local header");
  return e.localOffset + 30 + r.u16(e.localOffset + 26) + r.u16(e.localOffset + 28);
}

/**
 * Every entry must own its bytes: entries that share a local record let a small archive stand for
 * any number of large files.
 */
function refuseOverlaps(r: Reader, entries: readonly Entry[]): void {
  const spans = entries.map((e) => [e.localOffset, dataStart(r, e) + e.compressedSize]).sort((a, b) => a[0] - b[0]);
  for (let i = 1; i < spans.length; i++) if (spans[i][0] < spans[i - 1][1]) throw new ZipError("overlapping entries");
}

function readZip64Extra(r: Reader, start: number, length: number, e: Entry): void {
  for (let at = start; at + 4 <= start + length; ) {
    const id = r.u16(at);
    const size = r.u16(at + 2);
    if (id === 0x0001) {
      let p = at + 4;
      if (e.size === U32_MAX) (e.size = r.u64(p)), (p += 8);
      if (e.compressedSize === U32_MAX) (e.compressedSize = r.u64(p)), (p += 8);
      if (e.localOffset === U32_MAX) e.localOffset = r.u64(p);
    }
    at += 4 + size;
  }
}

function inflateBounded(input: Uint8Array, size: number): Uint8Array {
  const out = new Uint8Array(size);
  let written = 0;
  let ended = false;
  const inflater = new Inflate((chunk, final) => {
    if (written + chunk.length > size) throw new ZipError("entry is larger than declared");
    out.set(chunk, written);
    written += chunk.length;
    if (final) ended = true;
  });
  // Feeding small pieces keeps a lying entry from producing much more than it declares.
  for (let at = 0; at < input.length; at += INPUT_CHUNK) {
    const next = Math.min(input.length, at + INPUT_CHUNK);
    inflater.push(input.subarray(at, next), next === input.length);
  }
  if (input.length === 0) inflater.push(input, true);
  if (!ended || written !== size) throw new ZipError("entry is shorter than declared");
  return out;
}

/**
 * Inflates straight into a buffer of the declared size (plus one byte to notice overflow). Memory is
 * bounded, but a lying entry is still decoded to its end, so callers use this only within a budget.
 */
function inflateExact(input: Uint8Array, size: number): Uint8Array {
  const out = inflateSync(input, { out: new Uint8Array(size + 1) });
  if (out.length > size) throw new ZipError("entry is larger than declared");
  if (out.length < size) throw new ZipError("entry is shorter than declared");
  return out.subarray(0, size);
}

interface Budget {
  /** Worst-case bytes that exact-size inflation may still decode. */
  fastLeft: number;
}

/** What can be refused from the directory alone, before anything is inflated. */
function checkEntry(e: Entry): void {
  if (e.flags & 1) throw new ZipError("encrypted entry");
  if (e.method !== 0 && e.method !== 8) throw new ZipError(`unsupported compression method ${e.method}`);
  if (e.method === 0 && e.compressedSize !== e.size) throw new ZipError("stored entry sizes differ");
}

function entryData(data: Uint8Array, e: Entry, budget: Budget): Uint8Array {
  const r = new Reader(data);
  const raw = r.bytes(dataStart(r, e), e.compressedSize);
  let bytes: Uint8Array;
  if (e.method === 0) {
    bytes = raw.slice();
  } else {
    // The fast path's worst case is bounded by the compressed size; once the package's allowance of such
    // work is spent, fall back to the streaming path that stops at the declared size.
    const worst = e.compressedSize * DEFLATE_MAX_RATIO;
    if (worst <= budget.fastLeft) {
      budget.fastLeft -= worst;
      bytes = inflateExact(raw, e.size);
    } else {
      bytes = inflateBounded(raw, e.size);
    }
  }
  if (crc32(bytes) !== e.crc) throw new ZipError("checksum mismatch");
  return bytes;
}

/**
 * Unpacks every non-directory entry. Throws ZipError for anything damaged, unsupported, when the
 * declared unpacked sizes together exceed `maxTotal`, or when there are more than `maxEntries`
 * entries (directories included). An entry declared larger than `maxEntry` is not inflated: it
 * stands as that many zero bytes, for the caller to refuse by its size.
 */
export function unzipStrict(data: Uint8Array, maxTotal: number, maxEntries = Infinity, maxEntry = Infinity): Map<string, Uint8Array> {
  let entries: Entry[];
  try {
    entries = readDirectory(data, maxEntries).filter((e) => !e.name.endsWith("/"));
  } catch (e) {
    throw e instanceof ZipError ? e : new ZipError(String(e));
  }
  let total = 0;
  for (const e of entries) {
    total += e.size;
    if (total > maxTotal) throw new ZipError("unpacked size exceeds the limit");
    checkEntry(e);
  }
  const files = new Map<string, Uint8Array>();
  const budget: Budget = { fastLeft: maxTotal };
  for (const e of entries) {
    if (e.size > maxEntry) {
      files.set(e.name, new Uint8Array(e.size));
      continue;
    }
    try {
      files.set(e.name, entryData(data, e, budget));
    } catch (err) {
      throw err instanceof ZipError ? err : new ZipError(String(err));
    }
  }
  return files;
}
