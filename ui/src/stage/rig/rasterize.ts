// Turns the part images of a package into canvases. In the desktop application the painter program
// draws them in a process of its own, which the back end ends when a picture costs too much, and the
// page only puts the pixels on canvases. In the browser preview the page decodes them itself: SVG as a
// picture (an <img> source), which runs no script and loads nothing external; its text never enters
// the document.
import type { CharacterPackage } from "../../package/package";
import { pictureSizes, rasterSize } from "../../package/picture-budget";
import { paintPictures, partPictureJob, pictureKind, type PartPicture, type PictureDrawer } from "../../package/picture-job";
import { pictureSize } from "../../package/picture-size";
import { applyPalette } from "../../package/svg";
import { releaseCanvas, takeCanvas } from "./canvas-pool";

const PICTURE_TYPES = { svg: "image/svg+xml", png: "image/png", webp: "image/webp" } as const;

function pictureType(path: string): string {
  return PICTURE_TYPES[pictureKind(path)];
}

/** A decoded picture, drawable until it is closed. */
interface Decoded {
  readonly image: CanvasImageSource;
  /** Gives the decoded pixels back now rather than whenever the picture is collected. */
  close(): void;
}

/**
 * Decodes one part picture; an SVG is first filled with the colours. A raster picture becomes an
 * ImageBitmap, whose pixels are freed as soon as it is closed; an SVG stays a picture element (it is
 * drawn from its document, not from decoded pixels).
 */
async function decodePicture(
  pkg: Pick<CharacterPackage, "files">,
  path: string,
  colours: Readonly<Record<string, string>>,
): Promise<Decoded> {
  const bytes = pkg.files.get(path);
  if (!bytes) throw new Error(`Missing image ${path}`);
  const type = pictureType(path);
  if (type !== "image/svg+xml" && typeof createImageBitmap === "function") {
    const bitmap = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
    return { image: bitmap, close: () => bitmap.close() };
  }
  const body: BlobPart =
    type === "image/svg+xml" ? applyPalette(new TextDecoder("utf-8").decode(bytes), colours) : (bytes as Uint8Array<ArrayBuffer>);
  const url = URL.createObjectURL(new Blob([body], { type }));
  try {
    const img = new Image();
    img.decoding = "async";
    img.src = url;
    await img.decode();
    // Without its address the picture lets go of its document once drawn.
    return { image: img, close: () => img.removeAttribute("src") };
  } finally {
    // A decoded picture stays drawable without its address.
    URL.revokeObjectURL(url);
  }
}

function drawPicture(img: CanvasImageSource, [w, h]: readonly [number, number]): HTMLCanvasElement {
  const canvas = takeCanvas(w, h);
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
  const picture = await decodePicture(pkg, path, colours);
  try {
    return drawPicture(picture.image, rasterSize(width, height, scale));
  } finally {
    picture.close();
  }
}

export type { PartPicture, PictureDrawer };

/** Pictures decoded at the same time by one drawing job. */
const DECODERS = 4;
/**
 * Pixels decoded at the same time by one drawing job, more only for a single picture: a package of
 * many large pictures is decoded a few at a time, and each is freed once its parts are drawn.
 */
export const DECODING_PIXELS = 16_777_216;

/** The pixels decoding a picture takes: a raster picture's declared size, an SVG's largest drawing. */
function decodingPixels(pkg: Pick<CharacterPackage, "files">, path: string, drawn: readonly (readonly [number, number])[]): number {
  const bytes = pkg.files.get(path);
  const type = pictureType(path);
  const size = !bytes || type === "image/svg+xml" ? undefined : pictureSize(bytes, type === "image/png" ? "png" : "webp");
  return size ? size.width * size.height : Math.max(0, ...drawn.map(([w, h]) => w * h));
}

/** Thrown into a drawing job's results when it was stopped. */
export class DrawingStopped extends Error {
  constructor() {
    super("The drawing was stopped.");
    this.name = "DrawingStopped";
  }
}

/** The painter's drawings put on canvases, in part order. */
async function paintParts(
  pkg: Pick<CharacterPackage, "files" | "rig">,
  parts: readonly PartPicture[],
  scale: number,
  colours: Readonly<Record<string, string>>,
  draw: PictureDrawer,
  signal?: AbortSignal,
): Promise<PromiseSettledResult<HTMLCanvasElement>[]> {
  const job = partPictureJob(pkg, parts, scale, colours);
  const drawn = job.pictures.length > 0 ? await paintPictures(draw, job.pictures) : [];
  if (signal?.aborted) throw new DrawingStopped();
  return job.parts.map((part): PromiseSettledResult<HTMLCanvasElement> => {
    if ("missing" in part) return { status: "rejected", reason: new Error(`Missing image ${part.missing}`) };
    const { name, sizes } = job.pictures[part.picture];
    const pixels = drawn[part.picture]?.[part.size];
    if (!pixels) return { status: "rejected", reason: new Error(`The picture ${name} could not be read.`) };
    const [w, h] = sizes[part.size];
    const canvas = takeCanvas(w, h);
    const context = canvas.getContext("2d");
    if (!context) return { status: "rejected", reason: new Error("Could not draw the part image.") };
    context.putImageData(new ImageData(pixels, w, h), 0, 0);
    return { status: "fulfilled", value: canvas };
  });
}

/**
 * Draws every part at `scale`, or lower when the pictures would take more than their budget
 * (`pictureSizes`); results in part order. With `draw` the painter draws them all in one job, and
 * its refusal (a picture over its bounds) rejects the whole drawing. Without it the page decodes
 * each distinct picture once and frees it once its parts are drawn; decoding holds at most
 * DECODING_PIXELS at a time. Once `signal` is aborted no further picture is decoded, the pictures
 * drawn so far are freed and the job rejects with DrawingStopped.
 */
export async function rasterizeParts(
  pkg: Pick<CharacterPackage, "files" | "rig">,
  parts: readonly PartPicture[],
  scale: number,
  colours: Readonly<Record<string, string>>,
  signal?: AbortSignal,
  draw?: PictureDrawer,
): Promise<PromiseSettledResult<HTMLCanvasElement>[]> {
  if (draw) return paintParts(pkg, parts, scale, colours, draw, signal);
  const results: PromiseSettledResult<HTMLCanvasElement>[] = new Array(parts.length);
  const sizes = pictureSizes(parts.map((part) => part.rect), pkg.rig.canvas, scale);
  const users = new Map<string, number[]>();
  parts.forEach((part, i) => {
    const list = users.get(part.image);
    if (list) list.push(i);
    else users.set(part.image, [i]);
  });
  const queue = [...users].map(([path, indices]) => ({ path, indices, pixels: decodingPixels(pkg, path, indices.map((i) => sizes[i])) }));
  let decoding = 0;
  let running = 0;
  const waiting: (() => void)[] = [];
  const room = async (pixels: number) => {
    while (running > 0 && decoding + pixels > DECODING_PIXELS) await new Promise<void>((go) => waiting.push(go));
    decoding += pixels;
    running++;
  };
  const done = (pixels: number) => {
    decoding -= pixels;
    running--;
    waiting.splice(0).forEach((go) => go());
  };
  const decodeNext = async (): Promise<void> => {
    for (let next = queue.shift(); next && !signal?.aborted; next = queue.shift()) {
      const { path, indices, pixels } = next;
      await room(pixels);
      try {
        if (signal?.aborted) break;
        let picture: Decoded;
        try {
          picture = await decodePicture(pkg, path, colours);
        } catch (reason) {
          for (const i of indices) results[i] = { status: "rejected", reason };
          continue;
        }
        try {
          for (const i of indices) {
            try {
              results[i] = { status: "fulfilled", value: drawPicture(picture.image, sizes[i]) };
            } catch (reason) {
              results[i] = { status: "rejected", reason };
            }
          }
        } finally {
          picture.close();
        }
      } finally {
        done(pixels);
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(DECODERS, queue.length) }, decodeNext));
  if (signal?.aborted) {
    for (const result of results) if (result?.status === "fulfilled") releaseCanvas(result.value);
    throw new DrawingStopped();
  }
  return results;
}
