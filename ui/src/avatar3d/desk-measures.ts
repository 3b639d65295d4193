// Where the 3D desk's keyboard, mouse pad and gamepad lie, from three measures of the character:
// its unit (mean arm length), the desk-top height and the gap between character and desk.
// x points to the viewer's right, y up, z toward the viewer; the desk lies at positive z.
import type { DeskScene } from "../stage/desk/hand-controller";
import { KeyboardLayout } from "../stage/desk/keyboard-layout";

export interface DeskKey {
  readonly code: string;
  /** Centre x, width and depth in scene units. */
  readonly x: number;
  readonly width: number;
  readonly depth: number;
  /** The key's top edge and height on the board, 0..1. */
  readonly v: number;
  readonly h: number;
}

export interface DeskMeasures {
  readonly unit: number;
  readonly top: number;
  readonly gap: number;
  readonly kw: number;
  readonly kd: number;
  readonly mw: number;
  readonly md: number;
  /** Keyboard left and back edge, pad left and back edge, key height. */
  readonly x0: number;
  readonly z0: number;
  readonly px: number;
  readonly pz: number;
  readonly kh: number;
  readonly width: number;
  readonly front: number;
  readonly keyTop: number;
  readonly mouseTop: number;
  readonly keyboardRight: number;
  readonly mouseLeft: number;
  readonly padY: number;
  readonly padZ: number;
  /** The hand controller's scene in the x–z plane: its second coordinate is z. */
  readonly sceneDef: DeskScene & { readonly hands: { readonly left: { readonly ik: "L" }; readonly right: { readonly ik: "R" } } };
  readonly keys: readonly DeskKey[];
}

export function deskMeasures(U: number, Y: number, G: number): DeskMeasures {
  const kw = 1.3 * U;
  const kd = 0.36 * kw;
  const mw = 0.56 * U;
  const md = 0.5 * U;
  const tw = kw + 0.07 * U + mw;
  const x0 = -tw / 2;
  const z0 = G + 0.07 * U;
  const px = x0 + kw + 0.07 * U;
  const pz = z0 - 0.03 * U;
  const kh = 0.035 * U;
  const padZ = z0 + 0.3 * U;
  const rect = (x: number, z: number, w: number, d: number) =>
    [
      [x, z],
      [x + w, z],
      [x + w, z + d],
      [x, z + d],
    ] as const;
  return {
    unit: U,
    top: Y,
    gap: G,
    kw,
    kd,
    mw,
    md,
    x0,
    z0,
    px,
    pz,
    kh,
    width: tw + 0.36 * U,
    front: z0 + Math.max(kd, md) + 0.14 * U,
    keyTop: Y + 0.03 * U + kh,
    mouseTop: Y + 0.012 * U + 0.13 * U,
    keyboardRight: x0 + kw,
    mouseLeft: px + 0.2 * mw,
    padY: Y + 0.34 * U,
    padZ,
    sceneDef: {
      keyboard: { quad: rect(x0, z0, kw, kd), z: 0 },
      mouse: { quad: rect(px, pz, mw, md), z: 0 },
      gamepad: { center: [0, padZ], width: 1.25 * U, z: 0 },
      hands: {
        left: { ik: "L", rest: [x0 + 0.3 * kw, z0 + 0.5 * kd] },
        right: { ik: "R", rest: [px + mw / 2, pz + md / 2] },
      },
    },
    keys: KeyboardLayout.keys.map((k) => ({ code: k.code, x: x0 + (k.u + k.w / 2) * kw, width: k.w * kw, depth: k.h * kd, v: k.v, h: k.h })),
  };
}
