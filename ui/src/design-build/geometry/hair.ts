// Hair beyond the tuft: a three-lock fringe, five spikes, or two pigtails on spring chains.
import type { DesignSpec } from "../design-model";
import type { KitBuilder } from "./kit-builder";
import { blend, rigid } from "./mesh-buffer";
import { lifted } from "./face-decals";
import { C } from "./head-shape";
import { ellipsoidMesh, eulerAxes, sweepTube } from "./primitives";
import { add, lerp, mul, normalize, rad, sub, type Vec3 } from "./vec";

const HEAD = rigid("Head");

export function buildHair(kit: KitBuilder, spec: DesignSpec): void {
  const hair = kit.body("hair");
  switch (spec.hair) {
    case "fringe":
      for (const e of [-0.074, 0, 0.074]) {
        const lock: [number, number, number, number, number][] = [
          [0.5 * e, 0.17, 0.001, 0.03, 0.012],
          [0.9 * e, 0.14, 0.009, 0.04, 0.015],
          [1.1 * e, 0.105, 0.009, 0.029, 0.012],
          [1.18 * e, 0.078, 0.006, 0.005, 0.004],
        ];
        sweepTube(hair, lock.map(([x, y, o, rx, ry]) => ({ c: lifted(x, y, o).p, rx, ry, skin: HEAD })), { segments: 12, up: [0, 0, 1], ends: "none" });
      }
      break;
    case "spikes":
      for (const [beta, L] of [[-27, 0.062], [-13.5, 0.084], [0, 0.1], [13.5, 0.084], [27, 0.062]]) {
        const b = rad(beta);
        const d = normalize([Math.sin(b), Math.cos(b), 0.22]);
        const P: Vec3 = [0.2 * 0.97 * Math.sin(b), C[1] + 0.185 * 0.97 * Math.cos(b), C[2] + 0.03];
        sweepTube(
          hair,
          [
            { c: sub(P, mul(d, 0.014)), rx: 0.03, ry: 0.034, skin: HEAD },
            { c: add(P, mul(d, 0.45 * L)), rx: 0.02, ry: 0.022, skin: HEAD },
            { c: add(P, mul(d, L)), rx: 0.003, skin: HEAD },
          ],
          { segments: 10, up: [0, 0, 1], ends: "none" },
        );
      }
      break;
    case "pigtails":
      for (const [side, s] of [["Left", 1], ["Right", -1]] as const) {
        const p0: Vec3 = [s * 0.17, C[1] - 0.03, -0.085];
        const p1: Vec3 = [s * 0.245, C[1] - 0.07, -0.095];
        const p2: Vec3 = [s * 0.262, C[1] - 0.225, -0.085];
        const [h1, h2, end] = [`${side}Hair1`, `${side}Hair2`, `${side}HairEnd`];
        kit.addBone(h1, "Head", p0);
        kit.addBone(h2, h1, p1);
        kit.addBone(end, h2, p2);
        kit.springs.push({ name: `${side}Hair`, joints: [h1, h2, end], stiffness: 1.5, drag: 0.5, gravity: 0.1, radius: 0.02 });
        sweepTube(
          hair,
          [
            { c: add(p0, [-s * 0.03, 0.01, 0.01]), rx: 0.018, skin: HEAD },
            { c: p0, rx: 0.021, skin: blend("Head", h1, 0.6) },
            { c: lerp(p0, p1, 0.6), rx: 0.027, skin: rigid(h1) },
            { c: p1, rx: 0.032, skin: blend(h1, h2, 0.5) },
            { c: lerp(p1, p2, 0.4), rx: 0.031, skin: rigid(h2) },
            { c: lerp(p1, p2, 0.75), rx: 0.022, skin: rigid(h2) },
            { c: p2, rx: 0.005, skin: rigid(h2) },
          ],
          { segments: 14 },
        );
        ellipsoidMesh(kit.body("accent"), lerp(p0, p1, 0.3), [0.028, 0.03, 0.03], blend("Head", h1, 0.6), 12, 8, eulerAxes(0, 0, 30 * s));
      }
      break;
  }
}
