// The width and height a PNG, WebP or JPEG picture declares in its header, read without decoding it.
// Image decoders pick their format from the content, not the name, so the content must be the
// format its name promises: anything else has no size we can trust.

export interface PictureSize {
  width: number;
  height: number;
}

export type RasterKind = "png" | "webp" | "jpeg";

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function startsWith(bytes: Uint8Array, at: number, expected: readonly number[] | string): boolean {
  if (at + expected.length > bytes.length) return false;
  for (let i = 0; i < expected.length; i++) {
    const want = typeof expected === "string" ? expected.charCodeAt(i) : expected[i];
    if (bytes[at + i] !== want) return false;
  }
  return true;
}

const u16le = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8);
const u24le = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
const u32be = (b: Uint8Array, at: number) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;

function pngSize(b: Uint8Array): PictureSize | undefined {
  // The signature, then the IHDR chunk: length 13, type, width, height.
  if (b.length < 24 || !startsWith(b, 0, PNG_SIGNATURE) || u32be(b, 8) !== 13 || !startsWith(b, 12, "IHDR")) return undefined;
  return { width: u32be(b, 16), height: u32be(b, 20) };
}

function webpSize(b: Uint8Array): PictureSize | undefined {
  if (b.length < 30 || !startsWith(b, 0, "RIFF") || !startsWith(b, 8, "WEBP")) return undefined;
  if (startsWith(b, 12, "VP8X")) return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
  if (startsWith(b, 12, "VP8L")) {
    if (b[20] !== 0x2f) return undefined;
    const bits = (b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24)) >>> 0;
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (startsWith(b, 12, "VP8 ")) {
    // A still picture is one key frame (bit 0 of the frame tag clear) with its start code.
    if (b[20] & 1 || !startsWith(b, 23, [0x9d, 0x01, 0x2a])) return undefined;
    return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
  }
  return undefined;
}

const u16be = (b: Uint8Array, at: number) => (b[at] << 8) | b[at + 1];

/** Start-of-frame markers: every one but DHT (C4), JPG (C8) and DAC (CC). */
const isStartOfFrame = (marker: number) => marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;

function jpegSize(b: Uint8Array): PictureSize | undefined {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return undefined;
  // Segments up to the first frame header: a marker, then (but for a few) a length that counts itself.
  let at = 2;
  while (at + 4 <= b.length) {
    if (b[at] !== 0xff) return undefined;
    const marker = b[at + 1];
    if (marker === 0xff) {
      at++; // fill byte
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
      at += 2;
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return undefined; // image end or scan before any frame
    const length = u16be(b, at + 2);
    if (length < 2) return undefined;
    if (isStartOfFrame(marker)) return at + 9 <= b.length ? { width: u16be(b, at + 7), height: u16be(b, at + 5) } : undefined;
    at += 2 + length;
  }
  return undefined;
}

const READERS: Record<RasterKind, (b: Uint8Array) => PictureSize | undefined> = { png: pngSize, webp: webpSize, jpeg: jpegSize };

/** The declared size, or undefined when the bytes are not a readable picture of that kind. */
export function pictureSize(bytes: Uint8Array, kind: RasterKind): PictureSize | undefined {
  const size = READERS[kind](bytes);
  return size && size.width > 0 && size.height > 0 ? size : undefined;
}

/** The declared size of a PNG, WebP or JPEG picture whatever its name says, as a decoder reads it. */
export function sniffPictureSize(bytes: Uint8Array): PictureSize | undefined {
  for (const kind of ["png", "webp", "jpeg"] as const) {
    const size = pictureSize(bytes, kind);
    if (size) return size;
  }
  return undefined;
}
