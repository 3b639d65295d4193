// Arms with their sleeves and cuffs, hands, legs and feet, and the tail.
import type { DesignSpec } from "../design-model";
import type { Skin } from "../kit-types";
import type { KitBuilder } from "./kit-builder";
import { blend, rigid } from "./mesh-buffer";
import { ellipsoidMesh, sweepTube, type Ring } from "./primitives";
import { TAIL_PIVOT } from "./head-shape";
import type { TorsoProfile } from "./torso";
import { lerp, scaleAbout, type Vec3 } from "./vec";

const SIDES = [["Left", 1], ["Right", -1]] as const;

export function buildLimbs(kit: KitBuilder, spec: DesignSpec): void {
  const short = spec.outfit === "tee" || spec.outfit === "dress";
  for (const [side, s] of SIDES) {
    const upper = `${side}UpperArm`;
    const lower = `${side}LowerArm`;
    const rows: [number, number, Skin][] = [
      [0.06, 0.04, rigid("Chest")],
      [0.085, 0.044, blend("Chest", upper, 0.55)],
      [0.12, 0.044, rigid(upper)],
      [0.18, 0.042, rigid(upper)],
      [0.205, 0.041, blend(upper, lower, 0.25)],
      [0.225, 0.041, blend(upper, lower, 0.5)],
      [0.245, 0.041, blend(upper, lower, 0.75)],
      [0.285, 0.041, rigid(lower)],
      [0.34, 0.043, rigid(lower)],
    ];
    const ring = (x: number, r: number, skin: Skin): Ring => ({ c: [s * x, 0.5, 0], rx: r, skin });
    const sleeve = rows.filter(([x]) => !short || x <= 0.18);
    sweepTube(kit.body("outfit"), sleeve.map(([x, r, skin]) => ring(x, r, skin)), { segments: 16, up: [0, 1, 0] });
    if (spec.outfit === "dress") {
      ellipsoidMesh(kit.body("outfit"), [s * 0.118, 0.502, 0], [0.066, 0.058, 0.058], blend("Chest", upper, 0.7), 18, 10);
    }
    if (short) {
      const bare = [ring(0.16, 0.033, rigid(upper)), ...rows.filter(([x]) => x >= 0.18).map(([x, , skin]) => ring(x, 0.033, skin))];
      sweepTube(kit.body("fur"), bare, { segments: 14, up: [0, 1, 0] });
    }
    const cuff = short ? [0.166, 0.181, 0.196] : [0.328, 0.343, 0.358];
    sweepTube(kit.body("trim"), cuff.map((x) => ring(x, 0.047, rigid(short ? upper : lower))), { segments: 16, up: [0, 1, 0] });
    const hand = rigid(`${side}Hand`);
    ellipsoidMesh(kit.body("paws"), [s * 0.394, 0.498, 0.002], [0.052, 0.038, 0.045], hand, 18, 10);
    ellipsoidMesh(kit.body("paws"), [s * 0.378, 0.492, 0.042], [0.02, 0.017, 0.02], hand, 12, 8);

    const upperLeg = `${side}UpperLeg`;
    const lowerLeg = `${side}LowerLeg`;
    const leg: [number, number, Skin][] = [
      [0.275, 0.046, rigid("Hips")],
      [0.22, 0.044, rigid(upperLeg)],
      [0.17, 0.04, blend(upperLeg, lowerLeg, 0.25)],
      [0.15, 0.039, blend(upperLeg, lowerLeg, 0.5)],
      [0.13, 0.038, blend(upperLeg, lowerLeg, 0.75)],
      [0.06, 0.036, rigid(lowerLeg)],
    ];
    sweepTube(kit.body("fur"), leg.map(([y, r, skin]) => ({ c: [s * 0.045, y, 0], rx: r, skin })), { segments: 14 });
    ellipsoidMesh(kit.body("paws"), [s * 0.045, 0.032, 0.026], [0.043, 0.032, 0.066], rigid(`${side}Foot`), 16, 10);
  }
}

const TAILS = {
  fox: {
    points: [[0, 0.3, -0.07], [0.05, 0.335, -0.16], [0.125, 0.415, -0.215], [0.18, 0.515, -0.235], [0.2, 0.62, -0.225]] as Vec3[],
    radii: [0.03, 0.062, 0.078, 0.066, 0.012],
    stiffness: 1.6,
  },
  cat: {
    points: [[0, 0.29, -0.07], [0.07, 0.3, -0.17], [0.16, 0.36, -0.215], [0.215, 0.465, -0.215], [0.205, 0.575, -0.19]] as Vec3[],
    radii: [0.024, 0.023, 0.022, 0.021, 0.017],
    stiffness: 1.1,
  },
};
const TAIL_BONES = ["Tail1", "Tail2", "Tail3", "Tail4", "TailEnd"];

export function buildTail(kit: KitBuilder, spec: DesignSpec, torso: TorsoProfile): void {
  const T = spec.shape.tail;
  const snapshot = kit.snapshot();
  if (spec.tail === "pom") {
    ellipsoidMesh(kit.body("cream"), [0, 0.3, -0.105 - torso.extra(0.3) / T], [0.052, 0.05, 0.05], rigid("Hips"), 16, 10);
  } else {
    const { points, radii, stiffness } = TAILS[spec.tail];
    TAIL_BONES.forEach((name, i) => kit.addBone(name, i === 0 ? "Hips" : TAIL_BONES[i - 1], scaleAbout(TAIL_PIVOT, T, points[i])));
    kit.springs.push({ name: "Tail", joints: TAIL_BONES, stiffness, drag: 0.45, gravity: 0.04, radius: 0.03 });
    const ring = (e: number): Ring => {
      const i = Math.min(3, Math.floor(e));
      const f = e - i;
      return {
        c: lerp(points[i], points[i + 1], f),
        rx: radii[i] + (radii[i + 1] - radii[i]) * f,
        skin: e === 0 ? rigid("Hips") : blend(TAIL_BONES[i], TAIL_BONES[Math.min(3, i + 1)], f),
      };
    };
    const up: Vec3 = [1, 0, 0];
    if (spec.tail === "fox") {
      sweepTube(kit.body("fur"), [0, 0.5, 1, 1.5, 2, 2.5, 3, 3.35].map(ring), { segments: 16, up, ends: "start" });
      sweepTube(kit.body("cream"), [3.35, 3.55, 3.75, 3.9, 4].map(ring), { segments: 16, up, ends: "none" });
    } else {
      sweepTube(kit.body("fur"), [0, 0.5, 1, 1.5, 2, 2.5, 3, 3.35, 3.7, 4].map(ring), { segments: 12, up });
    }
  }
  kit.scaleSince(snapshot, TAIL_PIVOT, T);
}
