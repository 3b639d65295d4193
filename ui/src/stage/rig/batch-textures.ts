// PixiJS draws up to MAX_TEXTURE_IMAGE_UNITS textures in one batch (32 on Mesa's software renderer)
// through a fragment shader that picks its texture in a chain of branches. A software renderer, as
// on machines without a GPU, runs every branch with every texture fetch for every pixel: a frame of
// the avatar cost eight times what it costs with one texture per batch. The picture stays the same
// (same textures, same order of drawing); only the number of draw calls grows, a few dozen a frame.
import { GlLimitsSystem } from "pixi.js";

export const BATCH_TEXTURES = 1;

let limited = false;

/** Caps the textures per batch of every WebGL renderer created afterwards. */
export function limitBatchTextures(): void {
  if (limited) return;
  limited = true;
  const contextChange = GlLimitsSystem.prototype.contextChange;
  GlLimitsSystem.prototype.contextChange = function (this: GlLimitsSystem) {
    contextChange.call(this);
    this.maxBatchableTextures = Math.min(this.maxBatchableTextures, BATCH_TEXTURES);
  };
}
