// Turns one part image of a package into a canvas. SVG is decoded as a picture (an <img> source),
// which runs no script and loads nothing external; its text never enters the document.
import type { CharacterPackage } from "../../package/package";
import { pictureSizes, rasterSize } from "./picture-budget";
import { applyPalette } from "../../package/svg";

function pictureType(path: string): string {
  const lower = path.toLowerCase();
  if (lower.endsWith(".svg")) return "image/svg+xml";
  if (lower.endsWith(".png")) return "image/png";
  return "image/webp";
}

/** Decodes one part picture; an SVG is first filled with the colours. */
async function decodePicture(
  pkg: Pick<CharacterPackage, "files">,
  path: string,
  colours: Readonly<Record<string, string>>,
): Promise<HTMLImageElement> {
  const bytes = pkg.files.get(path);
  if (!bytes) throw new Error(`Missing image ${path}`);
  const type = pictureType(path);
  const body: BlobPart =
    type === "image/svg+xml" ? applyPalette(new TextDecoder("utf-8").decode(bytes), colours) : (bytes as Uint8Array<ArrayBuffer>);
  const url = URL.createObjectURL(new Blob([body], { type }));
  try {
    const img = new Image();
    img.decoding = "async";
    img.src = url;
    await img.decode();
    return img;
  } finally {
    // A decoded picture stays drawable without its address.
    URL.revokeObjectURL(url);
  }
}

function drawPicture(img: HTMLImageElement, [w, h]: readonly [number, number]): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Could not draw the part image.");
  ctx.drawImage(img, 0, 0, w, h);
  return canvas;
}

export async function rasterizePart(
  pkg: Pick<CharacterPackage, "files">,
  path: string,
  width: number,
  height: number,
  scale: number,
  colours: Readonly<Record<string, string>>,
): Promise<HTMLCanvasElement> {
  return drawPicture(await decodePicture(pkg, path, colours), rasterSize(width, height, scale));
}

/** What drawing needs of a part: its picture and its rect [x, y, width, height]. */
export interface PartPicture {
  readonly image: string;
  readonly rect: readonly number[];
}

/** Pictures decoded at the same time by one drawing job. */
const DECODERS = 4;

/**
 * Draws every part at `scale`, or lower when the pictures would take more than their budget
 * (`pictureSizes`); results in part order. Each distinct picture is decoded once and dropped once
 * its parts are drawn, and only a few are decoded at a time, so a package of many large pictures
 * never holds them all decoded.
 */
export async function rasterizeParts(
  pkg: Pick<CharacterPackage, "files" | "rig">,
  parts: readonly PartPicture[],
  scale: number,
  colours: Readonly<Record<string, string>>,
): Promise<PromiseSettledResult<HTMLCanvasElement>[]> {
  const results: PromiseSettledResult<HTMLCanvasElement>[] = new Array(parts.length);
  const sizes = pictureSizes(parts.map((part) => part.rect), pkg.rig.canvas, scale);
  const users = new Map<string, number[]>();
  parts.forEach((part, i) => {
    const list = users.get(part.image);
    if (list) list.push(i);
    else users.set(part.image, [i]);
  });
  const queue = [...users];
  const decodeNext = async (): Promise<void> => {
    for (let next = queue.shift(); next; next = queue.shift()) {
      const [path, indices] = next;
      let img: HTMLImageElement;
      try {
        img = await decodePicture(pkg, path, colours);
      } catch (reason) {
        for (const i of indices) results[i] = { status: "rejected", reason };
        continue;
      }
      for (const i of indices) {
        try {
          results[i] = { status: "fulfilled", value: drawPicture(img, sizes[i]) };
        } catch (reason) {
          results[i] = { status: "rejected", reason };
        }
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(DECODERS, queue.length) }, decodeNext));
  return results;
}
