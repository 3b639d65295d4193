import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, test } from "vitest";
import { loadPackage } from "./package";
import { PICTURE_PIXELS, pictureSizes, rasterSize } from "./picture-budget";

const pixels = (sizes: [number, number][]) => sizes.reduce((sum, [w, h]) => sum + w * h, 0);

describe("how large part pictures are drawn", () => {
  test.each(["vask.miso", "vask.bolt", "vask.kuro"])("%s draws every part at the scale asked for, up to the largest window at double density", (id) => {
    const { rig } = loadPackage(readFileSync(resolve(__dirname, `../../public/characters/${id}.vask`)));
    const rects = rig.parts.map((part) => part.rect);
    // 800 canvas units into 2 × 1380 pixels at most.
    for (const scale of [0.4, 1, 3.45]) {
      expect(pictureSizes(rects, rig.canvas, scale)).toEqual(rects.map(([, , w, h]) => rasterSize(w, h, scale)));
    }
  });

  test("a part larger than the canvas, and parts beyond the budget, draw smaller", () => {
    const canvas = { width: 800, height: 400 };
    expect(pictureSizes([[0, 0, 1e6, 1e6], [-50, 0, 900, 10]], canvas, 0.5)).toEqual([[400, 200], [400, 5]]);

    const huge = Array.from({ length: 400 }, () => [0, 0, 1e6, 1e6]);
    const sizes = pictureSizes(huge, canvas, 4);
    expect(pixels(sizes)).toBeLessThanOrEqual(PICTURE_PIXELS);
    expect(pixels(sizes)).toBeGreaterThan(PICTURE_PIXELS * 0.95);
    expect(new Set(sizes.map(String)).size).toBe(1);
    expect(pictureSizes(huge, canvas, 4, 100)).toEqual(huge.map(() => [1, 1]));
  });
});
