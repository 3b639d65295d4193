// The 2D stage: the PixiJS application that draws 2D characters, and the 2D character itself. The
// avatar window loads this module and starts the stage when it first shows a 2D character, so that a
// 3D character starts without PixiJS.
import "pixi.js/unsafe-eval"; // the pages' content-security policy forbids eval
import { Application } from "pixi.js";
import { drawPictures, isDesktop, type Config, type Look } from "../bridge";
import { limitBatchTextures } from "../stage/rig/batch-textures";
import { loadPackage } from "../package/package";
import { Avatar2D } from "./avatar2d";

export interface Stage2D {
  readonly canvas: HTMLCanvasElement;
  /** The drawing size in CSS pixels and the resolution the stage draws at. */
  readonly width: number;
  readonly height: number;
  readonly resolution: number;
  /** Builds a 2D character from its package bytes, not yet on the stage. */
  create(bytes: Uint8Array, settings: Config, look: Look): Avatar2D;
  /** Puts a character made by `create` on the stage. */
  show(avatar: Avatar2D): void;
  /** Draws the stage; the window's frame loop calls it after the character's frame. */
  render(): void;
  /** Calls `listener` whenever the stage's renderer changes size. */
  onResize(listener: () => void): void;
}

/** Starts the PixiJS application and puts its canvas first in the container. */
export async function startStage2D(container: HTMLElement): Promise<Stage2D> {
  // One texture per batch (see batch-textures.ts).
  limitBatchTextures();
  const app = new Application();
  await app.init({
    backgroundAlpha: 0,
    resizeTo: window,
    antialias: true,
    autoDensity: true,
    resolution: window.devicePixelRatio || 1,
    preference: "webgl",
    powerPreference: "low-power",
    // The window's frame loop draws the stage.
    autoStart: false,
  });
  container.prepend(app.canvas);
  return {
    canvas: app.canvas,
    get width() {
      return app.screen.width;
    },
    get height() {
      return app.screen.height;
    },
    get resolution() {
      return app.renderer.resolution;
    },
    // In the desktop application the painter program draws the part pictures; the preview has none.
    create: (bytes, settings, look) => new Avatar2D(loadPackage(bytes), settings, look, { draw: isDesktop ? drawPictures : undefined }),
    show: (avatar) => void app.stage.addChild(avatar.view),
    render: () => app.render(),
    onResize: (listener) => void app.renderer.on("resize", listener),
  };
}
