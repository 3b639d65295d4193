// Test page: renders a character package with the rig view and exposes helpers to the browser tests.
import { Application } from "pixi.js";
import { LAYER_PRIORITIES, ParamMixer, Rig, loadPackage, rasterizePart, resolvePalette } from "../../src/stage";
import { RigView } from "../../src/stage/rig/rig-view";

interface StageTest {
  /** Loads the package at `url`, applies the parameters and slots, renders one frame. */
  render(url: string, params: Record<string, number>, slots: Record<string, string>): Promise<string[]>;
  rasterize(svg: string, width: number, height: number, scale: number): Promise<[number, number]>;
  /** The size in pixels of each part's picture in the last render. */
  pictureSizes(): [number, number][];
  /** Pixels of every canvas made so far that still holds any. */
  canvasPixels(): number;
  /** Pictures decoded so far: an object address for an SVG, a bitmap for a raster picture. */
  decodes(): number;
  /** The most pixels held by decoded bitmaps at one time. */
  decodedPeak(): number;
  /**
   * Draws the package at `url` and takes the view down once `afterDecodes` pictures are decoded;
   * the pictures decoded in all and the pixels still held by canvases once the job has ended.
   */
  takeDownWhileDrawing(url: string, afterDecodes: number): Promise<{ decodes: number; canvasPixels: number }>;
  /** RGBA of each [x, y] pixel of a PNG given as base64. */
  pixels(pngBase64: string, points: [number, number][]): Promise<number[][]>;
}

declare global {
  interface Window {
    stageTest: StageTest;
  }
}

let decodes = 0;
let view: RigView | null = null;
const canvases: HTMLCanvasElement[] = [];
const createElement = document.createElement.bind(document);
document.createElement = ((name: string, options?: ElementCreationOptions) => {
  const element = createElement(name, options);
  if (element instanceof HTMLCanvasElement) canvases.push(element);
  return element;
}) as typeof document.createElement;
const createObjectURL = URL.createObjectURL.bind(URL);
URL.createObjectURL = (blob) => {
  decodes++;
  return createObjectURL(blob);
};
let decodedPixels = 0;
let decodedPeak = 0;
const createBitmap = window.createImageBitmap.bind(window);
window.createImageBitmap = (async (...args: Parameters<typeof createImageBitmap>) => {
  const bitmap = await createBitmap(...args);
  decodes++;
  const pixels = bitmap.width * bitmap.height;
  decodedPixels += pixels;
  decodedPeak = Math.max(decodedPeak, decodedPixels);
  const close = bitmap.close.bind(bitmap);
  bitmap.close = () => {
    if (bitmap.width) decodedPixels -= pixels;
    close();
  };
  return bitmap;
}) as typeof createImageBitmap;

const canvasPixels = () => canvases.reduce((sum, canvas) => sum + canvas.width * canvas.height, 0);

window.stageTest = {
  decodes: () => decodes,
  decodedPeak: () => decodedPeak,

  async takeDownWhileDrawing(url, afterDecodes) {
    const pkg = loadPackage(new Uint8Array(await (await fetch(url)).arrayBuffer()));
    const taken = new RigView(new Rig(pkg.rig));
    const from = decodes;
    const job = taken.rasterizeAll(pkg, 1, resolvePalette(pkg.rig));
    while (decodes - from < afterDecodes) await new Promise((r) => setTimeout(r, 1));
    taken.destroy();
    await job;
    return { decodes: decodes - from, canvasPixels: canvasPixels() };
  },

  async render(url, params, slots) {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const pkg = loadPackage(bytes);
    const rig = new Rig(pkg.rig);
    for (const [slot, variant] of Object.entries(slots)) rig.setSlot(slot, variant);
    const mixer = new ParamMixer();
    const manual = mixer.layer("manual", LAYER_PRIORITIES.manual, { fade: 0.08 });
    for (const [id, v] of Object.entries(params)) manual.set(id, v);
    mixer.apply(rig, 10);
    rig.update(1 / 60);

    const app = new Application();
    await app.init({
      width: pkg.rig.canvas.width,
      height: pkg.rig.canvas.height,
      background: "#ffffff",
      preference: "webgl",
      antialias: false,
      resolution: 1,
      autoStart: false,
    });
    document.body.appendChild(app.canvas);
    view = new RigView(rig);
    app.stage.addChild(view.container);
    const failures = await view.rasterizeAll(pkg, 1, resolvePalette(pkg.rig));
    view.sync();
    app.render();
    return failures.map((e) => e.message);
  },

  canvasPixels,
  pictureSizes: () => (view?.meshes ?? []).map((mesh) => [mesh.texture.frame.width, mesh.texture.frame.height]),

  async rasterize(svg, width, height, scale) {
    const files = new Map([["part.svg", new TextEncoder().encode(svg)]]);
    const canvas = await rasterizePart({ files }, "part.svg", width, height, scale, {});
    return [canvas.width, canvas.height];
  },

  async pixels(pngBase64, points) {
    const img = new Image();
    img.src = `data:image/png;base64,${pngBase64}`;
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext("2d")!;
    ctx.drawImage(img, 0, 0);
    return points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data));
  },
};
document.documentElement.dataset.ready = "1";
