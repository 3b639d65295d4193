// How large a rig is drawn in a box: its whole canvas fitted by the tighter of the two sides.

/** Box pixels per canvas unit at which a rig of `canvas` fills a box of `width` × `height`. */
export function rigFit(canvas: { readonly width: number; readonly height: number }, width: number, height: number): number {
  return Math.min(width / canvas.width, height / canvas.height);
}
