// Canvases for part pictures and atlas pages, used again rather than made anew. A web engine frees
// a canvas element and its drawing context only when it collects them: a switch of characters left
// some forty of them behind, and WebKit let a few hundred switches' worth pile up before collecting.

/** Released canvases kept for the next drawing: about what one character's drawing takes. */
const KEPT = 64;
const kept: HTMLCanvasElement[] = [];

/** A canvas of width × height pixels, cleared, its drawing state at the defaults. */
export function takeCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = kept.pop() ?? document.createElement("canvas");
  // Setting the size clears the pixels and resets the drawing context, also to the same size.
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/** Frees a canvas's pixels now, and keeps the canvas for the next drawing; nothing may read it after. */
export function releaseCanvas(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
  if (kept.length < KEPT && !kept.includes(canvas)) kept.push(canvas);
}
