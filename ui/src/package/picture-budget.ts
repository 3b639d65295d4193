// How large each part's picture is drawn. A part's rect may be far larger than the canvas, and each
// picture of a drawing job exists at once beside its atlas copy, so the sizes are bounded twice:
// no side larger than the canvas's at that scale, and all pictures of a character together within
// a fixed number of pixels; a character beyond it is drawn at a lower scale.
import { LIMITS } from "./limits";

/**
 * Pixels one drawing job may make for all parts of a character together: 64 MiB of pictures. The
 * built-in characters need about 1.4 times their canvas: 10.7 million pixels in the largest avatar
 * window (1380 pixels square at zoom 3) on a screen of double pixel density.
 */
export const PICTURE_PIXELS = 16_777_216;

/** Canvas size for a part rect of width × height at `scale` pixels per unit, longest side at most 4096. */
export function rasterSize(width: number, height: number, scale: number): [number, number] {
  const s = Math.min(scale, LIMITS.canvas / Math.max(width, height));
  return [Math.max(1, Math.round(width * s)), Math.max(1, Math.round(height * s))];
}

export interface CanvasSize {
  readonly width: number;
  readonly height: number;
}

function sizesAt(rects: readonly (readonly number[])[], canvas: CanvasSize, scale: number): [number, number][] {
  // A picture is stretched over its rect whatever its size: past the canvas's own size it only costs memory.
  return rects.map(([, , w, h]) => rasterSize(Math.min(w, canvas.width), Math.min(h, canvas.height), scale));
}

const pixels = (sizes: readonly [number, number][]) => sizes.reduce((sum, [w, h]) => sum + w * h, 0);

/**
 * The picture size of each part rect ([x, y, width, height]) when a character of `canvas` is drawn
 * at `scale` pixels per canvas unit: each side at most the canvas's, and together at most `budget`
 * pixels. Over budget, the largest scale that fits is found by halving the interval.
 */
export function pictureSizes(
  rects: readonly (readonly number[])[],
  canvas: CanvasSize,
  scale: number,
  budget = PICTURE_PIXELS,
): [number, number][] {
  const wanted = sizesAt(rects, canvas, scale);
  if (pixels(wanted) <= budget) return wanted;
  let fits = 0;
  let over = scale;
  for (let step = 0; step < 40; step++) {
    const middle = (fits + over) / 2;
    if (pixels(sizesAt(rects, canvas, middle)) <= budget) fits = middle;
    else over = middle;
  }
  // At scale 0 each picture is one pixel: 400 parts at most, always within the budget.
  return sizesAt(rects, canvas, fits);
}
