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
  /** Object addresses made so far: one per picture decoded. */
  decodes(): number;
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

window.stageTest = {
  decodes: () => decodes,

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

  canvasPixels: () => canvases.reduce((sum, canvas) => sum + canvas.width * canvas.height, 0),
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
