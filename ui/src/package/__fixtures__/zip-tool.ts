// Builds real archives with Info-ZIP `zip` for the loader tests, and patches their bytes.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

export function withTempDir<T>(fn: (dir: string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), "vask-zip-"));
  try {
    return fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Writes the files (and empty folders for names ending in "/") and zips them with the given options. */
export function zipFiles(files: ReadonlyMap<string, Uint8Array | string>, options: string[] = []): Uint8Array {
  return withTempDir((dir) => {
    const src = join(dir, "src");
    mkdirSync(src);
    const names: string[] = [];
    for (const [name, bytes] of files) {
      const path = join(src, name);
      if (name.endsWith("/")) mkdirSync(path, { recursive: true });
      else {
        mkdirSync(dirname(path), { recursive: true });
        writeFileSync(path, bytes);
      }
      names.push(name);
    }
    const out = join(dir, "out.zip");
    execFileSync("zip", ["-q", "-X", ...options, out, ...names], { cwd: src });
    return new Uint8Array(readFileSync(out));
  });
}

const CENTRAL = 0x02014b50;

/** Offset of the central-directory header of the named entry. */
export function centralHeader(zip: Uint8Array, name: string): number {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const target = new TextEncoder().encode(name);
  for (let at = 0; at + 46 < zip.length; at++) {
    if (view.getUint32(at, true) !== CENTRAL) continue;
    const n = view.getUint16(at + 28, true);
    const found = zip.subarray(at + 46, at + 46 + n);
    if (n === target.length && found.every((b, i) => b === target[i])) return at;
  }
  throw new Error(`no central header for ${name}`);
}

/** Returns a copy with a 32-bit little-endian field of the named entry's central header changed. */
export function patchCentral(zip: Uint8Array, name: string, field: "crc" | "size", change: (v: number) => number): Uint8Array {
  const copy = zip.slice();
  const view = new DataView(copy.buffer);
  const at = centralHeader(copy, name) + (field === "crc" ? 16 : 24);
  view.setUint32(at, change(view.getUint32(at, true)) >>> 0, true);
  return copy;
}

/** Compression method of the named entry (0 stored, 8 deflate, 12 bzip2). */
export function entryMethod(zip: Uint8Array, name: string): number {
  const at = centralHeader(zip, name) + 10;
  return zip[at] | (zip[at + 1] << 8);
}

/**
 * Returns a copy whose central directory lists the named entry `copies` more times, every copy
 * pointing at the same local record (archive without ZIP64 records or a comment).
 */
export function repeatEntry(zip: Uint8Array, name: string, copies: number): Uint8Array {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const end = zip.length - 22;
  if (view.getUint32(end, true) !== 0x06054b50) throw new Error("expected an end record without a comment");
  const count = view.getUint16(end + 10, true);
  const dirStart = view.getUint32(end + 16, true);
  const at = centralHeader(zip, name);
  const recordLength = 46 + view.getUint16(at + 28, true) + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  const record = zip.subarray(at, at + recordLength);
  const out = new Uint8Array(end + copies * recordLength + 22);
  out.set(zip.subarray(0, end));
  for (let i = 0; i < copies; i++) out.set(record, end + i * recordLength);
  const tail = end + copies * recordLength;
  out.set(zip.subarray(end, end + 22), tail);
  const outView = new DataView(out.buffer);
  const total = Math.min(0xffff, count + copies);
  outView.setUint16(tail + 8, total, true);
  outView.setUint16(tail + 10, total, true);
  outView.setUint32(tail + 12, tail - dirStart, true);
  return out;
}

/**
 * Returns a copy in which the named entry bears `bytes` as its name instead, in its central and its
 * local header (the name must keep its length).
 */
export function renameEntry(zip: Uint8Array, name: string, bytes: Uint8Array): Uint8Array {
  const copy = zip.slice();
  const view = new DataView(copy.buffer);
  const central = centralHeader(copy, name);
  if (view.getUint16(central + 28, true) !== bytes.length) throw new Error("the new name must be as long as the old");
  const local = view.getUint32(central + 42, true);
  copy.set(bytes, central + 46);
  copy.set(bytes, local + 30);
  return copy;
}
