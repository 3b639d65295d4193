// Draws a Rig with PixiJS: one textured mesh per part in a z-sorted container, stencil masks,
// textures rasterised from the package's part images and shared on atlas pages, so that parts next
// to each other in the drawing order are drawn in one batch.
import "pixi.js/unsafe-eval"; // the pages' content-security policy forbids eval
import { Container, Mesh, MeshGeometry, Rectangle, Texture } from "pixi.js";
import { packAtlas } from "./atlas-pack";
import type { CharacterPackage } from "../../package/package";
import { releaseCanvas, takeCanvas } from "./canvas-pool";
import { DrawingStopped, rasterizeParts, type PictureDrawer } from "./rasterize";
import type { Rig } from "./rig";

const MIN_SHOWN_OPACITY = 0.003;
/** Atlas pages are at most this many pixels square (every WebGL renderer takes 2048). */
const ATLAS_PAGE = 2048;
/** Pixels around each picture on a page, filled with its edge pixels: the filtering then reads
 * beyond a picture's edge what it read before, when each picture was a texture clamped at its edge. */
const ATLAS_GUTTER = 2;

/** Where a part's newest picture lies: a canvas of its own, or a frame on an atlas page. */
interface Picture {
  readonly canvas: HTMLCanvasElement;
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

const whole = (canvas: HTMLCanvasElement): Picture => ({ canvas, x: 0, y: 0, width: canvas.width, height: canvas.height });

/** Draws `picture` at (x, y) with its edge pixels repeated `gutter` pixels outwards. */
function drawWithEdges(context: CanvasRenderingContext2D, picture: Picture, x: number, y: number, gutter: number): void {
  const { canvas, x: px, y: py, width: w, height: h } = picture;
  context.imageSmoothingEnabled = false;
  const strips: [number, number, number, number, number, number, number, number][] = [
    [0, 0, w, 1, x, y - gutter, w, gutter], // top
    [0, h - 1, w, 1, x, y + h, w, gutter], // bottom
    [0, 0, 1, h, x - gutter, y, gutter, h], // left
    [w - 1, 0, 1, h, x + w, y, gutter, h], // right
    [0, 0, 1, 1, x - gutter, y - gutter, gutter, gutter],
    [w - 1, 0, 1, 1, x + w, y - gutter, gutter, gutter],
    [0, h - 1, 1, 1, x - gutter, y + h, gutter, gutter],
    [w - 1, h - 1, 1, 1, x + w, y + h, gutter, gutter],
  ];
  for (const [sx, sy, sw, sh, dx, dy, dw, dh] of strips) context.drawImage(canvas, px + sx, py + sy, sw, sh, dx, dy, dw, dh);
  context.drawImage(canvas, px, py, w, h, x, y, w, h);
}

/** The picture as a canvas of its own (a frame on a page is copied out). */
function ownCanvas(picture: Picture): HTMLCanvasElement {
  const { canvas, x, y, width, height } = picture;
  if (x === 0 && y === 0 && width === canvas.width && height === canvas.height) return canvas;
  const copy = takeCanvas(width, height);
  copy.getContext("2d")?.drawImage(canvas, x, y, width, height, 0, 0, width, height);
  return copy;
}

export class RigView {
  /** Holds the part meshes; desk props may join it and share the z ordering. */
  readonly container = new Container({ sortableChildren: true });
  readonly meshes: Mesh[] = [];
  private readonly geometries: MeshGeometry[] = [];
  /** Where each part's newest picture lies; the next atlas is drawn from there. */
  private pictures: (Picture | null)[] = [];
  /** The textures the meshes show now: pages (with their sources) and the part frames on them. */
  private owned: { texture: Texture; withSource: boolean }[] = [];
  private readonly pageSize: number;
  private readonly draw: PictureDrawer | undefined;
  /** Stops the drawing job under way when the view is taken down. */
  private readonly drawing = new AbortController();
  private destroyed = false;

  /**
   * `atlas` false gives every part a texture of its own (to compare pictures); `draw` has the painter
   * draw the pictures (the desktop application), else the page decodes them itself.
   */
  constructor(private readonly rig: Rig, { atlas = true, draw }: { atlas?: boolean; draw?: PictureDrawer } = {}) {
    this.pageSize = atlas ? ATLAS_PAGE : 0;
    this.draw = draw;
    const byId = new Map<string, Mesh>();
    for (const part of rig.parts) {
      const geometry = new MeshGeometry({
        positions: part.vertices,
        uvs: part.uvs,
        indices: Uint32Array.from(part.indices),
      });
      const mesh = new Mesh({ geometry, texture: Texture.EMPTY });
      mesh.label = part.id;
      mesh.zIndex = part.z;
      this.container.addChild(mesh);
      this.meshes.push(mesh);
      this.geometries.push(geometry);
      this.pictures.push(null);
      byId.set(part.id, mesh);
    }
    rig.parts.forEach((part, i) => {
      const mask = part.mask === undefined ? undefined : byId.get(part.mask);
      if (mask) this.meshes[i].mask = mask; // a mask mesh is then not drawn by itself
    });
    this.sync();
  }

  /** Copies the rig's part state into the meshes; call after every Rig.update. */
  sync(): void {
    const parts = this.rig.parts;
    for (let i = 0; i < parts.length; i++) {
      const part = parts[i];
      const mesh = this.meshes[i];
      const shown = part.visible && part.opacity > MIN_SHOWN_OPACITY;
      mesh.visible = shown;
      if (!shown) continue;
      mesh.alpha = part.opacity;
      this.geometries[i].getBuffer("aPosition").update();
    }
  }

  /**
   * Gives the parts new pictures (null keeps a part's previous one) and redraws the atlas pages from
   * every part's newest picture. A picture placed on a page is released: only its copy there stays.
   */
  setTextures(pictures: readonly (HTMLCanvasElement | null)[]): void {
    if (this.destroyed) {
      // Pictures drawn for a view taken down meanwhile.
      for (const picture of pictures) if (picture) releaseCanvas(picture);
      return;
    }
    const current = this.pictures.map((previous, i) => {
      const picture = pictures[i];
      return picture ? whole(picture) : previous;
    });
    const layout = packAtlas(current.map((p) => p ?? { width: 0, height: 0 }), this.pageSize, ATLAS_GUTTER);
    const pages = layout.pages.map(({ width, height }) => {
      const canvas = takeCanvas(width, height);
      return { canvas, context: canvas.getContext("2d"), texture: null as Texture | null };
    });
    const previous = this.owned;
    this.owned = [];
    this.pictures = current.map((picture, i) => {
      if (!picture) return null;
      const place = layout.placements[i];
      const page = place ? pages[place.page] : undefined;
      let texture: Texture;
      let placed: Picture;
      if (place && page?.context) {
        // Drawn now, uploaded at the next render: a page goes up once, with all its pictures.
        drawWithEdges(page.context, picture, place.x, place.y, ATLAS_GUTTER);
        if (!page.texture) {
          page.texture = Texture.from(page.canvas, true);
          this.owned.push({ texture: page.texture, withSource: true });
        }
        placed = { canvas: page.canvas, x: place.x, y: place.y, width: picture.width, height: picture.height };
        texture = new Texture({ source: page.texture.source, frame: new Rectangle(place.x, place.y, picture.width, picture.height) });
        this.owned.push({ texture, withSource: false });
      } else {
        placed = whole(ownCanvas(picture));
        texture = Texture.from(placed.canvas, true);
        this.owned.push({ texture, withSource: true });
      }
      this.meshes[i].texture = texture;
      return placed;
    });
    // Every canvas no part reads any more: the new pictures now on pages, and the old pages.
    const inUse = new Set(this.pictures.map((p) => p?.canvas));
    const unused = new Set(pictures.filter((p): p is HTMLCanvasElement => p !== null));
    for (const { texture, withSource } of previous) {
      const source = texture.source.resource;
      texture.destroy(withSource);
      if (withSource && source instanceof HTMLCanvasElement) unused.add(source);
    }
    for (const canvas of unused) if (!inUse.has(canvas)) releaseCanvas(canvas);
  }

  /**
   * Rasterises every part at `scale` pixels per canvas unit. A part whose picture fails keeps its
   * previous texture; the failures are returned for the caller to report. A drawing refused as a
   * whole (the painter's bounds) rejects, and every part keeps its texture.
   */
  async rasterizeAll(pkg: Pick<CharacterPackage, "files" | "rig">, scale: number, colours: Readonly<Record<string, string>>): Promise<Error[]> {
    const failures: Error[] = [];
    let drawn: PromiseSettledResult<HTMLCanvasElement>[];
    try {
      drawn = await rasterizeParts(pkg, this.rig.parts, scale, colours, this.drawing.signal, this.draw);
    } catch (e) {
      if (e instanceof DrawingStopped) return failures;
      throw e;
    }
    this.setTextures(drawn.map((result) => (result.status === "fulfilled" ? result.value : null)));
    for (const result of drawn) {
      if (result.status === "rejected") failures.push(result.reason instanceof Error ? result.reason : new Error(String(result.reason)));
    }
    return failures;
  }

  /**
   * Takes the view down and gives back what it holds now: the pixels of its pictures and pages,
   * and the GPU buffers of its meshes, instead of whenever they are collected.
   */
  destroy(): void {
    this.destroyed = true;
    this.drawing.abort();
    const canvases = new Set<HTMLCanvasElement>();
    for (const picture of this.pictures) if (picture) canvases.add(picture.canvas);
    for (const { texture, withSource } of this.owned) texture.destroy(withSource);
    this.owned = [];
    this.pictures = [];
    // The desk props' drawings too: a Graphics given destroy options keeps the drawing it made itself
    // unless `context` says otherwise, and each switch of characters left them in the renderer.
    this.container.destroy({ children: true, context: true });
    for (const geometry of this.geometries) geometry.destroy();
    for (const canvas of canvases) releaseCanvas(canvas);
  }
}
