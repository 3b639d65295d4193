// The face decals: eyes with lashes and brows, blush, mouth and tongue, their morph targets, and
// the fur markings.
import { srgbToLinear, shadeColor } from "../colour";
import type { DesignSpec } from "../design-model";
import type { KitBuilder } from "./kit-builder";
import { FaceDecals, type DecalVertex } from "./face-decals";
import { EYE_X, EYE_Y, MOUTH_Y, eyeSize } from "./head-shape";
import { clamp, clamp01, rad } from "./vec";

const SIDES = [["L", 1], ["R", -1]] as const;
const y0 = EYE_Y;

type MouthShape = readonly [w: number, h: number, curve: number, drop: number];
const CLOSED_MOUTH: MouthShape = [0.017, 0.0022, 0.0045, 0];
const MOUTH_SHAPES: readonly [string, MouthShape][] = [
  ["aa", [0.027, 0.03, 0.002, 0.014]],
  ["ih", [0.03, 0.012, 0.002, 0.004]],
  ["ou", [0.012, 0.015, 0, 0.004]],
  ["ee", [0.033, 0.009, 0.003, 0.002]],
  ["oh", [0.018, 0.025, 0, 0.011]],
  ["smile", [0.027, 0.0034, 0.012, 0.002]],
  ["frown", [0.017, 0.0026, -0.008, -0.002]],
];

function mouthPoint(v: DecalVertex, [w, h, curve, drop]: MouthShape): [number, number] {
  if (v.tag === "mouth") return [v.u * w, MOUTH_Y - drop + v.v * h + curve * v.u ** 2];
  return [0.55 * v.u * w, MOUTH_Y - drop - 0.42 * h + 0.5 * v.v * h + 0.3 * curve * v.u ** 2];
}

export function buildFace(kit: KitBuilder, spec: DesignSpec): void {
  const E = spec.shape.eyes;
  const { a, b } = eyeSize(E);
  const decals = new FaceDecals();
  const irisLight = srgbToLinear(shadeColor(spec.colors.iris, 0.25));
  const irisBase = srgbToLinear(spec.colors.iris);
  const lighter = irisLight.map((c, i) => Math.min(c / Math.max(irisBase[i], 0.001), 1.6));

  for (const [side, s] of SIDES) {
    const X = s * EYE_X;
    decals.disc(kit.face("white"), `scl${side}`, [X, y0], [a, b], 1, 4, 28, (_u, v) => {
      const t = clamp01((v - 0.15) / 0.85) ** 1.5;
      return [1 - 0.4 * t, 1 - 0.34 * t, 1 - 0.18 * t];
    });
    decals.disc(kit.face("iris"), `iris${side}`, [X, y0 - 0.003 * E], [0.0265 * E, 0.037 * E], 2, 5, 28, (u, v) => {
      const rim = Math.hypot(u, v) > 0.9;
      const g = (0.3 + 0.7 * clamp01((1 - v) / 2) ** 0.8) * (rim ? 0.55 : 1);
      return v < -0.35 && !rim ? [lighter[0] * g, lighter[1] * g, lighter[2] * g] : [g, g, g];
    });
    decals.disc(kit.face("pupil"), `iris${side}`, [X, y0 + 0.001], [0.011 * E, 0.0165 * E], 3, 2, 18);
    decals.disc(kit.face("white"), `iris${side}`, [X - 0.0105 * E, y0 + 0.019 * E], [0.0096 * E, 0.0104 * E], 4, 2, 16);
    decals.disc(kit.face("white"), `iris${side}`, [X + 0.011 * E, y0 - 0.02 * E], [0.0044 * E, 0.0044 * E], 4, 1, 12);

    const top: [number, number][] = [];
    const bottom: [number, number][] = [];
    for (let k = 0; k <= 14; k++) {
      const o = k / 7 - 1;
      const c = rad(90 - 80 * o);
      const l = clamp01(s * o);
      const w = 0.0026 + 0.0056 * (1 - o * o) + 0.004 * l ** 3;
      top.push([X + (a + w + 0.004 * l ** 4) * Math.cos(c), y0 + (b + w) * Math.sin(c) + 0.004 * l ** 4]);
      bottom.push([X + (a - 0.0025) * Math.cos(c), y0 + (b - 0.0025) * Math.sin(c)]);
    }
    decals.strip(kit.face("lash"), `lash${side}`, top, bottom, 5);

    const yb = y0 + b + 0.021;
    const browTop: [number, number][] = [];
    const browBottom: [number, number][] = [];
    for (let k = 0; k <= 8; k++) {
      const r = k / 4 - 1;
      const bend = 0.0045 * (1 - r * r) - 0.002 * s * r;
      const t = 0.0034 * (1 - 0.5 * clamp01(s * r));
      browTop.push([X + 0.025 * r, yb + bend + t]);
      browBottom.push([X + 0.025 * r, yb + bend - t]);
    }
    decals.strip(kit.face("brow"), `brow${side}`, browTop, browBottom, 5);
    decals.disc(kit.face("blush"), `blush${side}`, [s * 0.13, -0.072], [0.027, 0.014], 1, 2, 18);
  }

  const mouth = [
    ...decals.disc(kit.face("mouth"), "mouth", [0, MOUTH_Y], [CLOSED_MOUTH[0], CLOSED_MOUTH[1]], 1, 3, 24),
    ...decals.disc(kit.face("tongue"), "tongue", [0, MOUTH_Y], [CLOSED_MOUTH[0], CLOSED_MOUTH[1]], 2, 2, 18),
  ];
  for (const v of mouth) decals.moveTo(v, ...mouthPoint(v, CLOSED_MOUTH));

  buildMorphs(decals, E);
  buildMarkings(kit, decals, spec);
}

const isMouth = (v: DecalVertex) => v.tag === "mouth" || v.tag === "tongue";
const sideOf = (v: DecalVertex) => v.side;
const kindOf = (v: DecalVertex) => v.kind;
const EYE_PARTS: ReadonlySet<string> = new Set(["scl", "iris", "lash"]);
const isEye = (v: DecalVertex) => EYE_PARTS.has(v.kind) && (v.side === "L" || v.side === "R");
const isBrow = (v: DecalVertex) => kindOf(v) === "brow";
const signOf = (v: DecalVertex) => (sideOf(v) === "L" ? 1 : -1);

function buildMorphs(decals: FaceDecals, E: number): void {
  const { a, b } = eyeSize(E);
  for (const [name, shape] of MOUTH_SHAPES) decals.morph(name, (v) => (isMouth(v) ? mouthPoint(v, shape) : null));

  for (const [side, s] of SIDES) {
    const X = s * EYE_X;
    const lid = (name: string, f: (t: number) => number) =>
      decals.morph(name, (v) => {
        if (!isEye(v) || sideOf(v) !== side) return null;
        if (kindOf(v) === "lash") return [X + v.u * a * 1.06, y0 + f(v.u) + (v.v > 0 ? 0.0036 : -0.0016)];
        const t = clamp(Math.abs(v.x - X) / a, 0, 1) * Math.sign(v.x - X);
        return [X + (v.x - X) * 0.96, y0 + f(t) + 0.001];
      });
    lid(`blink${side}`, (t) => (-0.02 + 0.011 * t * t) * E);
    lid(`joy${side}`, (t) => (0.009 - 0.018 * t * t) * E);
  }

  const mood = (name: string, lidMove: [number, number] | null, brows: [number, number]) =>
    decals.morph(name, (v) => {
      const s = signOf(v);
      if (isBrow(v)) {
        const p = clamp01(0.5 + (s * v.u) / 2);
        return [v.x, v.y + brows[0] * (1 - p) + brows[1] * p];
      }
      if (lidMove && isEye(v) && v.y > y0) {
        const p = clamp01(0.5 + (s * (v.x - s * EYE_X)) / (2 * a));
        return [v.x, v.y - ((lidMove[0] * (1 - p) + lidMove[1] * p) * (v.y - y0)) / b];
      }
      return null;
    });
  mood("angry", [0.015, 0], [-0.02, 0.004]);
  mood("sad", [0, 0.013], [0.011, -0.007]);
  mood("browUp", null, [0.012, 0.012]);
  mood("browDown", null, [-0.011, -0.006]);
  decals.morph("surprised", (v) => {
    if (isBrow(v)) return [v.x, v.y + 0.014];
    if (!isEye(v)) return null;
    const X = signOf(v) * EYE_X;
    const f = kindOf(v) === "iris" ? 0.8 : 1.07;
    return [X + (v.x - X) * f, y0 + (v.y - y0) * f];
  });

  const looks: [string, number, number][] = [["lookLeft", 0.0068, 0], ["lookRight", -0.0068, 0], ["lookUp", 0, 0.005], ["lookDown", 0, -0.0048]];
  for (const [name, dx, dy] of looks) decals.morph(name, (v) => (kindOf(v) === "iris" && isEye(v) ? [v.x + dx, v.y + dy] : null));
}

function buildMarkings(kit: KitBuilder, decals: FaceDecals, spec: DesignSpec): void {
  const { a, b } = eyeSize(spec.shape.eyes);
  if (spec.markings === "spots") {
    const spots: [number, number, number, number][] = [
      [0.118, 0.098, 0.03, 0.02], [-0.118, 0.098, 0.03, 0.02],
      [0.156, 0.042, 0.018, 0.024], [-0.156, 0.042, 0.018, 0.024],
      [0.05, 0.128, 0.02, 0.013], [-0.05, 0.128, 0.02, 0.013],
    ];
    for (const [x, y, hx, hy] of spots) decals.disc(kit.face("spots"), "spot", [x, y], [hx, hy], 1, 2, 16);
  } else if (spec.markings === "patch") {
    decals.disc(kit.face("spots"), "spot", [0.088, -0.01], [a + 0.03, b + 0.03], 0.5, 4, 28);
  }
}
