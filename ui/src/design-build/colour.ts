// Colour conversions shared by the model writer and the kit.
import { shadeColor } from "../package/svg";

export { shadeColor };

/** A "#rrggbb" colour as linear RGB, each channel 0..1. */
export function srgbToLinear(colour: string): [number, number, number] {
  const out: [number, number, number] = [0, 0, 0];
  for (let i = 0; i < 3; i++) {
    const c = parseInt(colour.slice(1 + 2 * i, 3 + 2 * i), 16) / 255;
    out[i] = c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  }
  return out;
}
