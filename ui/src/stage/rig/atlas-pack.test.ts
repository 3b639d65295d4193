import { describe, expect, test } from "vitest";
import { packAtlas, type Size } from "./atlas-pack";

/** Every placed picture with its gutter lies inside its page, and no two overlap. */
function checkLayout(sizes: Size[], pageSize: number, gutter: number) {
  const layout = packAtlas(sizes, pageSize, gutter);
  const boxes = layout.placements.flatMap((p, i) =>
    p ? [{ page: p.page, x0: p.x - gutter, y0: p.y - gutter, x1: p.x + sizes[i].width + gutter, y1: p.y + sizes[i].height + gutter }] : [],
  );
  for (const b of boxes) {
    const page = layout.pages[b.page];
    expect(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= page.width && b.y1 <= page.height && page.width <= pageSize && page.height <= pageSize).toBe(true);
  }
  for (let i = 0; i < boxes.length; i++)
    for (let j = i + 1; j < boxes.length; j++) {
      const [a, b] = [boxes[i], boxes[j]];
      expect(a.page !== b.page || a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0, `${i} and ${j} overlap`).toBe(true);
    }
  return layout;
}

describe("packAtlas", () => {
  test.each([
    ["a character's parts", [[143, 147], [143, 79], [51, 49], [460, 124], [31, 37], [31, 37], [37, 123], [43, 43], [46, 132], [44, 102], [186, 141]], 2048, 2],
    ["many equal pictures over several pages", Array.from({ length: 40 }, () => [300, 200]), 1024, 2],
    ["one picture filling the page exactly", [[1020, 1020]], 1024, 2],
    ["no gutter, a second page", [[10, 10], [10, 10], [5, 16]], 16, 0],
  ] as [string, [number, number][], number, number][])("%s: inside the pages, never overlapping", (_, dims, pageSize, gutter) => {
    const sizes = dims.map(([width, height]) => ({ width, height }));
    const layout = checkLayout(sizes, pageSize, gutter);
    expect(layout.placements.every((p) => p !== null)).toBe(true);
  });

  test("the parts of a character share one page no larger than needed", () => {
    const layout = checkLayout([{ width: 460, height: 124 }, { width: 186, height: 141 }, { width: 31, height: 37 }], 2048, 2);
    expect(layout.pages).toEqual([{ width: 464 + 190 + 35, height: 145 }]);
  });

  test("pictures too large or empty keep no place; the others are still packed", () => {
    const layout = checkLayout([{ width: 2047, height: 10 }, { width: 0, height: 10 }, { width: 10, height: 10 }], 2048, 2);
    expect(layout.placements.map((p) => p !== null)).toEqual([false, false, true]);
  });

  test("a page size of zero places nothing", () => {
    expect(packAtlas([{ width: 4, height: 4 }], 0, 2)).toEqual({ placements: [null], pages: [] });
  });
});
