// The head: skull, muzzle and nose, cheek tufts, the hair tuft and the six kinds of ears.
import type { DesignSpec } from "../design-model";
import type { KitBuilder } from "./kit-builder";
import { blend, rigid } from "./mesh-buffer";
import { ellipsoidMesh, sweepTube, type Ring } from "./primitives";
import { C, M, MUZZLE, R } from "./head-shape";
import { add, lerp, scaleAbout, type Vec3 } from "./vec";

const HEAD = rigid("Head");
const SIDES = [["Left", 1], ["Right", -1]] as const;

export function buildHead(kit: KitBuilder, spec: DesignSpec): void {
  ellipsoidMesh(kit.body("fur"), C, R, HEAD, 36, 22);
  ellipsoidMesh(kit.body("cream"), M, MUZZLE, HEAD, 24, 14);
  ellipsoidMesh(kit.body("nose"), [0, M[1] + 0.021, M[2] + 0.083 * 0.9], [0.016, 0.011, 0.011], HEAD, 14, 8);

  if (spec.cheekFluff) {
    for (const [, s] of SIDES) {
      for (const [t, n, r] of [[-0.05, -0.085, 0.245], [-0.092, -0.14, 0.215]]) {
        sweepTube(
          kit.body("cream"),
          [
            { c: [s * 0.15, C[1] + t, 0.035], rx: 0.04, ry: 0.032, skin: HEAD },
            { c: [s * (r - 0.03), C[1] + (t + n) / 2 - 0.006, 0.03], rx: 0.027, ry: 0.022, skin: HEAD },
            { c: [s * r, C[1] + n, 0.022], rx: 0.004, skin: HEAD },
          ],
          { segments: 12, ends: "none" },
        );
      }
    }
  }

  if (spec.hair === "tuft" || spec.hair === "pigtails") {
    const rings: [number, number, number, number, number][] = [
      [0, 0.16, 0.04, 0.04, 0.034],
      [0.004, 0.195, 0.062, 0.03, 0.026],
      [0.012, 0.222, 0.092, 0.019, 0.017],
      [0.026, 0.232, 0.124, 0.009, 0.008],
      [0.04, 0.228, 0.146, 0.003, 0.003],
    ];
    sweepTube(
      kit.body("hair"),
      rings.map(([x, y, z, rx, ry]) => ({ c: [x, C[1] + y, z], rx, ry, skin: HEAD })),
      { segments: 12, ends: "none" },
    );
  }

  for (const [side, s] of SIDES) buildEar(kit, spec, side, s);
}

function buildEar(kit: KitBuilder, spec: DesignSpec, side: string, s: number): void {
  const Ea = spec.shape.ears;
  const snapshot = kit.snapshot();
  const P: Vec3 = [s * 0.105, C[1] + 0.12, -0.012];
  const [ear1, ear2, earEnd] = [`${side}Ear1`, `${side}Ear2`, `${side}EarEnd`];
  const chain = (points: Vec3[], stiffness: number, gravity: number) => {
    kit.addBone(ear1, "Head", scaleAbout(P, Ea, points[0]));
    kit.addBone(ear2, ear1, scaleAbout(P, Ea, points[1]));
    kit.addBone(earEnd, ear2, scaleAbout(P, Ea, points[2]));
    kit.springs.push({ name: `${side}Ear`, joints: [ear1, ear2, earEnd], stiffness, drag: 0.5, gravity, radius: 0.02 });
  };

  switch (spec.ears) {
    case "dog": {
      const p0: Vec3 = [s * 0.15, C[1] + 0.11, 0];
      const p1: Vec3 = [s * 0.216, C[1] + 0.02, 0.005];
      const p2: Vec3 = [s * 0.212, C[1] - 0.11, 0.015];
      chain([p0, p1, p2], 1.4, 0.12);
      sweepTube(
        kit.body("paws"),
        [
          { c: add(p0, [-s * 0.035, 0.012, 0]), rx: 0.018, ry: 0.036, skin: HEAD },
          { c: p0, rx: 0.021, ry: 0.05, skin: blend("Head", ear1, 0.6) },
          { c: lerp(p0, p1, 0.55), rx: 0.022, ry: 0.058, skin: rigid(ear1) },
          { c: p1, rx: 0.022, ry: 0.061, skin: blend(ear1, ear2, 0.5) },
          { c: lerp(p1, p2, 0.55), rx: 0.02, ry: 0.056, skin: rigid(ear2) },
          { c: p2, rx: 0.014, ry: 0.036, skin: rigid(ear2) },
        ],
        { segments: 14 },
      );
      break;
    }
    case "bunny": {
      const p0: Vec3 = [s * 0.075, C[1] + 0.15, -0.01];
      const p1: Vec3 = [s * 0.1, C[1] + 0.29, -0.025];
      const p2: Vec3 = [s * 0.112, C[1] + 0.43, -0.03];
      chain([p0, p1, p2], 2.4, 0.05);
      const shape = (k: number, dz: number): Ring[] => {
        const z: Vec3 = [0, 0, dz];
        return [
          { c: add(p0, [0, -0.03, dz]), rx: 0.034 * k, ry: 0.02 * k, skin: HEAD },
          { c: add(p0, [0, 0.03, dz]), rx: 0.042 * k, ry: 0.022 * k, skin: blend("Head", ear1, 0.6) },
          { c: add(lerp(p0, p1, 0.6), z), rx: 0.046 * k, ry: 0.022 * k, skin: rigid(ear1) },
          { c: add(p1, z), rx: 0.046 * k, ry: 0.022 * k, skin: blend(ear1, ear2, 0.5) },
          { c: add(lerp(p1, p2, 0.55), z), rx: 0.04 * k, ry: 0.02 * k, skin: rigid(ear2) },
          { c: add(p2, z), rx: 0.024 * k, ry: 0.014 * k, skin: rigid(ear2) },
        ];
      };
      sweepTube(kit.body("fur"), shape(1, 0), { segments: 14 });
      sweepTube(kit.body("cream"), shape(0.58, 0.014).slice(1), { segments: 12 });
      break;
    }
    case "mouse":
      ellipsoidMesh(kit.body("fur"), [s * 0.168, C[1] + 0.148, -0.012], [0.088, 0.088, 0.027], HEAD, 22, 12);
      ellipsoidMesh(kit.body("cream"), [s * 0.168, C[1] + 0.146, 0.008], [0.06, 0.06, 0.015], HEAD, 18, 8);
      break;
    case "bear":
      ellipsoidMesh(kit.body("fur"), [s * 0.135, C[1] + 0.155, -0.01], [0.062, 0.06, 0.034], HEAD, 18, 10);
      ellipsoidMesh(kit.body("cream"), [s * 0.135, C[1] + 0.152, 0.012], [0.038, 0.037, 0.018], HEAD, 14, 8);
      break;
    case "fox":
    case "cat": {
      const fox = spec.ears === "fox";
      const e = fox ? 1 : 0.72;
      const base: Vec3 = [s * 0.108, C[1] + 0.125, -0.012];
      const tip: Vec3 = [s * (0.108 + 0.062 * e), C[1] + 0.125 + 0.19 * e, -0.02];
      const ring = (t: number, w = 1, dz = 0): Ring => ({
        c: add(lerp(base, tip, t), [0, 0, dz]),
        rx: (0.068 * (1 - t) ** 0.8 + 0.005) * w,
        ry: (0.034 * (1 - 0.8 * t) + 0.003) * (dz !== 0 ? 0.55 : 1),
        skin: HEAD,
      });
      const furSteps = [0, 0.16, 0.32, 0.48, 0.64, 0.82, 1].filter((t) => !fox || t <= 0.64);
      sweepTube(kit.body("fur"), furSteps.map((t) => ring(t)), { segments: 16, ends: "none" });
      if (fox) sweepTube(kit.body("paws"), [0.64, 0.76, 0.88, 1].map((t) => ring(t)), { segments: 16, ends: "none" });
      sweepTube(kit.body("cream"), [0.06, 0.2, 0.36, 0.52, 0.66, 0.78].map((t) => ring(t, 0.6, 0.02)), { segments: 12, ends: "none" });
      break;
    }
  }
  kit.scaleSince(snapshot, P, Ea);
}
