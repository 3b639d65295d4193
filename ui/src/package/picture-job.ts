// A package's part pictures drawn by the painter program of the desktop application ("draw_pictures"),
// where a picture that costs too much to draw is ended: the job the pages send, in the format the back
// end and the painter read, and the answer that comes back. Every number is little-endian:
//   "VPJ1", u32 picture count, then per picture: u16 name length, name (UTF-8), u8 kind (0 SVG with
//   its colours filled in, 1 PNG, 2 WebP), u32 byte length, bytes, u16 size count, u16 width and
//   u16 height per size.
// The answer, per picture in order: a status byte (0 drawn, 1 not readable), then when drawn each
// size's straight RGBA pixels.
import { LOAD_MESSAGES, PackageError, type CharacterPackage } from "./package";
import { pictureSizes } from "./picture-budget";
import { applyPalette } from "./svg";

export type PictureKind = "svg" | "png" | "webp";

const KIND_CODES: Record<PictureKind, number> = { svg: 0, png: 1, webp: 2 };
const MAGIC = [0x56, 0x50, 0x4a, 0x31]; // "VPJ1"
const DRAWN = 0;
const NOT_READABLE = 1;

/** The kind of a part picture, from its path's extension as the format says. */
export function pictureKind(path: string): PictureKind {
  const lower = path.toLowerCase();
  if (lower.endsWith(".svg")) return "svg";
  if (lower.endsWith(".png")) return "png";
  return "webp";
}

export interface JobPicture {
  /** Its path in the package: the back end names it in a refusal. */
  readonly name: string;
  readonly kind: PictureKind;
  readonly bytes: Uint8Array;
  /** [width, height] of each drawing. */
  readonly sizes: readonly (readonly [number, number])[];
}

export function encodePictureJob(pictures: readonly JobPicture[]): Uint8Array {
  const names = pictures.map((p) => new TextEncoder().encode(p.name));
  let length = 8;
  pictures.forEach((p, i) => (length += 2 + names[i].length + 1 + 4 + p.bytes.length + 2 + 4 * p.sizes.length));
  const out = new Uint8Array(length);
  const view = new DataView(out.buffer);
  out.set(MAGIC, 0);
  view.setUint32(4, pictures.length, true);
  let at = 8;
  pictures.forEach((p, i) => {
    view.setUint16(at, names[i].length, true);
    out.set(names[i], at + 2);
    at += 2 + names[i].length;
    view.setUint8(at, KIND_CODES[p.kind]);
    view.setUint32(at + 1, p.bytes.length, true);
    out.set(p.bytes, at + 5);
    at += 5 + p.bytes.length;
    view.setUint16(at, p.sizes.length, true);
    at += 2;
    for (const [w, h] of p.sizes) {
      view.setUint16(at, w, true);
      view.setUint16(at + 2, h, true);
      at += 4;
    }
  });
  return out;
}

/** A picture's drawings in the order of its sizes, or null when the painter could not read it. */
export type DrawnPicture = Uint8ClampedArray<ArrayBuffer>[] | null;

/** Splits the painter's answer into drawings; throws when it is not the answer to `pictures`. */
export function decodePictureAnswer(answer: ArrayBuffer, pictures: readonly JobPicture[]): DrawnPicture[] {
  const bytes = new Uint8Array(answer);
  let at = 0;
  const drawn = pictures.map((picture): DrawnPicture => {
    const status = bytes[at++];
    if (status === NOT_READABLE) return null;
    if (status !== DRAWN) throw new Error("The pictures could not be drawn.");
    return picture.sizes.map(([w, h]) => {
      if (at + w * h * 4 > bytes.length) throw new Error("The pictures could not be drawn.");
      const pixels = new Uint8ClampedArray(answer, at, w * h * 4);
      at += w * h * 4;
      return pixels;
    });
  });
  if (at !== bytes.length) throw new Error("The pictures could not be drawn.");
  return drawn;
}

/** Sends a job and gives the answer's bytes: the back end's "draw_pictures". */
export type PictureDrawer = (job: Uint8Array) => Promise<ArrayBuffer>;

/**
 * Draws the pictures through `draw`. The back end's refusal of a picture ("Character package is
 * invalid:" and a line naming it) becomes a PackageError, as the loader's own refusals are.
 */
export async function paintPictures(draw: PictureDrawer, pictures: readonly JobPicture[]): Promise<DrawnPicture[]> {
  let answer: ArrayBuffer;
  try {
    answer = await draw(encodePictureJob(pictures));
  } catch (error) {
    const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
    if (text.startsWith(LOAD_MESSAGES.invalid)) throw new PackageError(text, text.split("\n").slice(1));
    throw error instanceof Error ? error : new Error(text);
  }
  return decodePictureAnswer(answer, pictures);
}

/** Where a part's drawing lies in a job: its picture and size, or the path of its missing picture. */
export type PartDrawing = { readonly picture: number; readonly size: number } | { readonly missing: string };

/** What drawing needs of a part: its picture and its rect [x, y, width, height]. */
export interface PartPicture {
  readonly image: string;
  readonly rect: readonly number[];
}

/**
 * The job that draws every part at `scale` pixels per canvas unit (or lower, within the pixel budget:
 * `pictureSizes`) with `colours`: each distinct picture once, at each distinct size its parts need.
 */
export function partPictureJob(
  pkg: Pick<CharacterPackage, "files" | "rig">,
  parts: readonly PartPicture[],
  scale: number,
  colours: Readonly<Record<string, string>>,
): { pictures: JobPicture[]; parts: PartDrawing[] } {
  const sizes = pictureSizes(
    parts.map((part) => part.rect),
    pkg.rig.canvas,
    scale,
  );
  const pictures: { name: string; kind: PictureKind; bytes: Uint8Array; sizes: [number, number][] }[] = [];
  const byPath = new Map<string, number>();
  const drawings = parts.map((part, i): PartDrawing => {
    let index = byPath.get(part.image);
    if (index === undefined) {
      const bytes = pkg.files.get(part.image);
      if (!bytes) return { missing: part.image };
      const kind = pictureKind(part.image);
      const body = kind === "svg" ? new TextEncoder().encode(applyPalette(new TextDecoder("utf-8").decode(bytes), colours)) : bytes;
      index = pictures.push({ name: part.image, kind, bytes: body, sizes: [] }) - 1;
      byPath.set(part.image, index);
    }
    const [w, h] = sizes[i];
    const own = pictures[index].sizes;
    let size = own.findIndex(([ow, oh]) => ow === w && oh === h);
    if (size < 0) size = own.push([w, h]) - 1;
    return { picture: index, size };
  });
  return { pictures, parts: drawings };
}
