// Turns one part image of a package into a canvas. SVG is decoded as a picture (an <img> source),
// which runs no script and loads nothing external; its text never enters the document.
import { LIMITS } from "./limits";
import type { CharacterPackage } from "./package";
import { applyPalette } from "./svg";

function pictureType(path: string): string {
  const lower = path.toLowerCase();
  if (lower.endsWith(".svg")) return "image/svg+xml";
  if (lower.endsWith(".png")) return "image/png";
  return "image/webp";
}

/** Canvas size for a part rect of width × height at `scale` pixels per unit, longest side at most 4096. */
export function rasterSize(width: number, height: number, scale: number): [number, number] {
  const s = Math.min(scale, LIMITS.canvas / Math.max(width, height));
  return [Math.max(1, Math.round(width * s)), Math.max(1, Math.round(height * s))];
}

export async function rasterizePart(
  pkg: Pick<CharacterPackage, "files">,
  path: string,
  width: number,
  height: number,
  scale: number,
  colours: Readonly<Record<string, string>>,
): Promise<HTMLCanvasElement> {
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
    const [w, h] = rasterSize(width, height, scale);
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("Could not draw the part image.");
    ctx.drawImage(img, 0, 0, w, h);
    return canvas;
  } finally {
    URL.revokeObjectURL(url);
  }
}
