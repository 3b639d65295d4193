// Measures of the head shared by the parts that sit on it.
import type { Vec3 } from "./vec";

/** Head centre and radii. */
export const C: Vec3 = [0, 0.765, 0.005];
export const R: Vec3 = [0.2, 0.185, 0.19];
/** Muzzle centre and radii. */
export const M: Vec3 = [0, 0.693, 0.125];
export const MUZZLE: Vec3 = [0.066, 0.045, 0.083];
/** Eye centre in face coordinates (x across, y up from the head centre's height). */
export const EYE_X = 0.084;
export const EYE_Y = -0.014;
export const HEAD_PIVOT: Vec3 = [0, 0.6, 0];
export const TAIL_PIVOT: Vec3 = [0, 0.3, -0.07];
export const MOUTH_Y = -0.094;

/** Half-width and half-height of an eye for the eyes factor. */
export const eyeSize = (E: number) => ({ a: 0.034 * E, b: 0.044 * E });
