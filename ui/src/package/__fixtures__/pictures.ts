// Real PNG, WebP and JPEG pictures made by ImageMagick for the loader tests, large one-colour PNGs
// written directly, and a patcher that changes the size a picture declares without making the (huge)
// picture.
import { execFileSync } from "node:child_process";
import { deflateSync } from "node:zlib";
import { crc32 } from "../zip";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { withTempDir } from "./zip-tool";

export type PictureKind = "png" | "webp-lossy" | "webp-lossless" | "webp-alpha" | "jpeg" | "gif";

const MAKE: Record<PictureKind, { colour: string; ext: string; options: string[] }> = {
  png: { colour: "red", ext: "png", options: [] },
  "webp-lossy": { colour: "red", ext: "webp", options: ["-define", "webp:lossless=false"] },
  "webp-lossless": { colour: "red", ext: "webp", options: ["-define", "webp:lossless=true"] },
  // Transparency makes the extended form (a VP8X header).
  "webp-alpha": { colour: "rgba(255,0,0,0.5)", ext: "webp", options: ["-define", "webp:lossless=false"] },
  jpeg: { colour: "red", ext: "jpg", options: [] },
  gif: { colour: "red", ext: "gif", options: [] },
};

export function encodePicture(kind: PictureKind, width: number, height: number): Uint8Array {
  const { colour, ext, options } = MAKE[kind];
  return withTempDir((dir) => {
    const out = join(dir, `p.${ext}`);
    execFileSync("convert", ["-size", `${width}x${height}`, `xc:${colour}`, ...options, out]);
    return new Uint8Array(readFileSync(out));
  });
}

const text = (b: Uint8Array, at: number, n: number) => String.fromCharCode(...b.subarray(at, at + n));

/** A copy of the picture whose header declares width × height instead. */
export function declareSize(picture: Uint8Array, width: number, height: number): Uint8Array {
  const b = picture.slice();
  const v = new DataView(b.buffer);
  const chunk = text(b, 12, 4);
  if (text(b, 1, 3) === "PNG") {
    v.setUint32(16, width);
    v.setUint32(20, height);
  } else if (chunk === "VP8X") {
    for (let i = 0; i < 3; i++) {
      b[24 + i] = ((width - 1) >>> (8 * i)) & 0xff;
      b[27 + i] = ((height - 1) >>> (8 * i)) & 0xff;
    }
  } else if (chunk === "VP8L") {
    const rest = v.getUint32(21, true) & ~0x0fffffff;
    v.setUint32(21, (rest | (width - 1) | ((height - 1) << 14)) >>> 0, true);
  } else if (chunk === "VP8 ") {
    v.setUint16(26, (v.getUint16(26, true) & 0xc000) | width, true);
    v.setUint16(28, (v.getUint16(28, true) & 0xc000) | height, true);
  } else {
    throw new Error("not a picture this patcher knows");
  }
  return b;
}

/**
 * A real PNG of width × height pixels in one colour, made without ImageMagick: palette colour, every
 * pixel index 0. Decoded it takes width × height × 4 bytes; as a file, a few kB.
 */
export function solidPng(width: number, height: number, [r, g, b]: readonly [number, number, number]): Uint8Array {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per index
  header[9] = 3; // palette colour
  const rows = zeroRows.get(`${width}x${height}`) ?? deflateSync(Buffer.alloc((width + 1) * height), { level: 9 });
  zeroRows.set(`${width}x${height}`, rows);
  return Buffer.concat([Buffer.from(PNG_SIGNATURE), chunk("IHDR", header), chunk("PLTE", Buffer.from([r, g, b])), chunk("IDAT", rows), chunk("IEND", Buffer.alloc(0))]);
}

/**
 * An animated PNG of side × side in one colour, with `frames` more frames of one pixel after its
 * first: a few hundred kB that a decoder of every frame turns into gigabytes.
 */
export function animatedPng(side: number, rgb: readonly [number, number, number], frames: number): Uint8Array {
  const still = solidPng(side, side, rgb);
  const control = (sequence: number, size: number) => {
    const data = Buffer.alloc(26);
    data.writeUInt32BE(sequence, 0);
    data.writeUInt32BE(size, 4);
    data.writeUInt32BE(size, 8);
    data.writeUInt16BE(1, 20); // a delay of 1/100 s
    data.writeUInt16BE(100, 22);
    return chunk("fcTL", data);
  };
  const animation = Buffer.alloc(8);
  animation.writeUInt32BE(frames + 1, 0);
  const pixel = deflateSync(Buffer.alloc(2));
  const parts: Buffer[] = [];
  let sequence = 1;
  for (let i = 0; i < frames; i++) {
    parts.push(control(sequence++, 1));
    const data = Buffer.alloc(4 + pixel.length);
    data.writeUInt32BE(sequence++, 0);
    pixel.copy(data, 4);
    parts.push(chunk("fdAT", data));
  }
  // The signature, IHDR, acTL, PLTE, frame 0's control and IDAT, the frames, IEND.
  const at = (from: number, to: number) => Buffer.from(still.subarray(from, to));
  const idat = 33 + 15; // after IHDR (25 bytes with its frame) and the one-colour PLTE (15)
  return Buffer.concat([at(0, 33), chunk("acTL", animation), at(33, idat), control(0, side), at(idat, still.length - 12), ...parts, at(still.length - 12, still.length)]);
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const zeroRows = new Map<string, Buffer>();

function chunk(type: string, data: Buffer): Buffer {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
