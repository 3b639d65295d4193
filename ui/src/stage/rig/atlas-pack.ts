// Places part pictures on shared atlas pages. A software renderer pays for every draw (state set-up
// per texture), so parts that share one texture can be drawn in one batch.

export interface Size {
  readonly width: number;
  readonly height: number;
}

export interface Placement {
  readonly page: number;
  /** Top-left corner of the picture itself; the gutter lies around it. */
  readonly x: number;
  readonly y: number;
}

export interface AtlasLayout {
  /** Where each picture goes, or null for one too large for a page (it keeps a texture of its own). */
  readonly placements: (Placement | null)[];
  /** Each page's size: as large as its pictures need, at most the page size. */
  readonly pages: Size[];
}

/**
 * Shelf packing, tallest pictures first: each picture gets `gutter` free pixels on every side (the
 * renderer's filtering reads one texel beyond a picture's edge). Pages are `pageSize` square at most.
 */
export function packAtlas(sizes: readonly Size[], pageSize: number, gutter: number): AtlasLayout {
  const placements: (Placement | null)[] = sizes.map(() => null);
  const pages: { width: number; height: number; shelfY: number; shelfHeight: number; x: number }[] = [];
  const order = sizes
    .map((size, index) => ({ index, w: size.width + 2 * gutter, h: size.height + 2 * gutter, empty: size.width <= 0 || size.height <= 0 }))
    .filter((item) => !item.empty && item.w <= pageSize && item.h <= pageSize)
    .sort((a, b) => b.h - a.h || b.w - a.w || a.index - b.index);
  for (const item of order) {
    let page = pages.at(-1);
    if (page && page.x + item.w > pageSize) {
      // Next shelf on the same page, or a new page.
      page.shelfY += page.shelfHeight;
      page.shelfHeight = 0;
      page.x = 0;
    }
    if (!page || page.shelfY + item.h > pageSize) {
      page = { width: 0, height: 0, shelfY: 0, shelfHeight: 0, x: 0 };
      pages.push(page);
    }
    placements[item.index] = { page: pages.length - 1, x: page.x + gutter, y: page.shelfY + gutter };
    page.x += item.w;
    page.shelfHeight = Math.max(page.shelfHeight, item.h);
    page.width = Math.max(page.width, page.x);
    page.height = Math.max(page.height, page.shelfY + page.shelfHeight);
  }
  return { placements, pages: pages.map(({ width, height }) => ({ width, height })) };
}
