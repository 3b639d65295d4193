// The worn pieces, always all built (the model's slots choose which show): headphones, bow,
// crown, halo, glasses with their lenses, scarf, and the collar with its bell.
import type { DesignSpec } from "../design-model";
import type { KitBuilder } from "./kit-builder";
import { rigid } from "./mesh-buffer";
import { lifted } from "./face-decals";
import { C, EYE_X, EYE_Y, eyeSize } from "./head-shape";
import { circle, ellipsoidMesh, eulerAxes, loop, sweepTube } from "./primitives";
import type { TorsoProfile } from "./torso";
import { add, type Vec3 } from "./vec";

const HEAD = rigid("Head");
const NECK = rigid("Neck");
const CHEST = rigid("Chest");

export function buildHeadwear(kit: KitBuilder, spec: DesignSpec): void {
  const band: Vec3[] = Array.from({ length: 13 }, (_, k) => {
    const t = (Math.PI * k) / 12;
    return [Math.cos(t) * 0.208, C[1] + 0.01 + Math.sin(t) * 0.196, -0.075 + 0.045 * Math.abs(Math.cos(t)) ** 3];
  });
  sweepTube(kit.buffer("Headphones", "trim"), band.map((c) => ({ c, rx: 0.011, ry: 0.016, skin: HEAD })), { segments: 10, up: [0, 0, 1] });
  for (const s of [1, -1]) {
    ellipsoidMesh(kit.buffer("Headphones", "trim"), [s * 0.2, C[1] - 0.005, -0.02], [0.034, 0.066, 0.062], HEAD, 18, 10);
    ellipsoidMesh(kit.buffer("Headphones", "accent"), [s * 0.226, C[1] - 0.005, -0.02], [0.014, 0.044, 0.041], HEAD, 16, 8);
  }

  const Q: Vec3 = [0.118, C[1] + 0.158, 0.075];
  for (const s of [1, -1]) {
    ellipsoidMesh(kit.buffer("Bow", "accent"), add(Q, [s * 0.036, 0.004, -0.004]), [0.036, 0.026, 0.014], HEAD, 14, 8, eulerAxes(0, 0, 18 * s - 25));
  }
  ellipsoidMesh(kit.buffer("Bow", "accent"), Q, [0.014, 0.016, 0.014], HEAD, 10, 6);

  const yc = C[1] + 0.176;
  loop(kit.buffer("Crown", "accent"), circle(20, (a) => [Math.sin(a) * 0.072, yc, Math.cos(a) * 0.072 + 0.005]), 0.006, 0.017, HEAD, [0, 1, 0]);
  for (let k = 0; k < 5; k++) {
    const t = (2 * Math.PI * k) / 5;
    const p: Vec3 = [Math.sin(t) * 0.072, yc + 0.012, Math.cos(t) * 0.072 + 0.005];
    sweepTube(
      kit.buffer("Crown", "accent"),
      [
        { c: p, rx: 0.016, ry: 0.007, skin: HEAD },
        { c: add(p, [0, 0.03, 0]), rx: 0.008, ry: 0.005, skin: HEAD },
        { c: add(p, [0, 0.05, 0]), rx: 0.002, skin: HEAD },
      ],
      { segments: 8, up: [Math.sin(t), 0, Math.cos(t)], ends: "none" },
    );
    ellipsoidMesh(kit.buffer("Crown", "extra"), add(p, [Math.sin(t) * 0.006, -0.012, Math.cos(t) * 0.006]), [0.007, 0.007, 0.007], HEAD, 8, 6);
  }

  const halo = circle(28, (a) => [Math.sin(a) * 0.105, C[1] + 0.3 + Math.cos(a) * 0.012, Math.cos(a) * 0.105 - 0.01]);
  loop(kit.buffer("Halo", "halo"), halo, 0.012, 0.007, HEAD, [0, 1, 0], 10);

  buildGlasses(kit, spec);
}

function buildGlasses(kit: KitBuilder, spec: DesignSpec): void {
  const { a, b } = eyeSize(spec.shape.eyes);
  const A = a + 0.013;
  const B = b + 0.009;
  const frame = kit.buffer("Glasses", "frame");
  for (const s of [1, -1]) {
    const X = s * EYE_X;
    const rim = circle(26, (t) => lifted(X + Math.cos(t) * A, EYE_Y + Math.sin(t) * B, 0.012).p);
    loop(frame, rim, 0.0042, 0.0042, HEAD, [0, 0, 1]);
    sweepTube(
      frame,
      [
        { c: lifted(X + s * A, EYE_Y + 0.006, 0.012).p, rx: 0.0038, skin: HEAD },
        { c: [s * 0.196, C[1] + EYE_Y + 0.012, 0.07], rx: 0.0038, skin: HEAD },
        { c: [s * 0.203, C[1] + EYE_Y + 0.014, -0.02], rx: 0.0038, skin: HEAD },
      ],
      { segments: 8 },
    );
    const lens = kit.buffer("Lenses", "lens");
    const since = lens.indices.length;
    const vertex = (x: number, y: number) => {
      const point = lifted(x, y, 0.0125);
      return lens.addVertex(point.p, HEAD, undefined, point.n);
    };
    const middle = vertex(X, EYE_Y);
    const ring = Array.from({ length: 26 }, (_, k) => {
      const t = (2 * Math.PI * k) / 26;
      return vertex(X + Math.cos(t) * A, EYE_Y + Math.sin(t) * B);
    });
    ring.forEach((v, k) => lens.triangle(middle, v, ring[(k + 1) % ring.length]));
    lens.fixToward(since, [0, 0, 1]);
  }
  const inner = EYE_X - A;
  sweepTube(
    frame,
    [
      { c: lifted(-inner, EYE_Y + 0.012, 0.012).p, rx: 0.0042, skin: HEAD },
      { c: lifted(0, EYE_Y + 0.018, 0.012).p, rx: 0.0042, skin: HEAD },
      { c: lifted(inner, EYE_Y + 0.012, 0.012).p, rx: 0.0042, skin: HEAD },
    ],
    { segments: 8, ends: "none" },
  );
}

export function buildNeckwear(kit: KitBuilder, torso: TorsoProfile): void {
  const scarf = kit.buffer("Scarf", "extra");
  loop(scarf, circle(22, (a) => [Math.sin(a) * 0.057, 0.563 - Math.cos(a) * 0.006, Math.cos(a) * 0.053 + 0.004]), 0.021, 0.019, NECK, [0, 1, 0], 10);
  sweepTube(
    scarf,
    [
      { c: [0.03, 0.552, 0.05], rx: 0.021, ry: 0.008, skin: NECK },
      { c: add(torso.front(0.042, 0.5), [0, 0, 0.012]), rx: 0.021, ry: 0.008, skin: CHEST },
      { c: add(torso.front(0.048, 0.45), [0, 0, 0.016]), rx: 0.021, ry: 0.008, skin: CHEST },
      { c: add(torso.front(0.05, 0.418), [0, 0, 0.014]), rx: 0.021, ry: 0.008, skin: CHEST },
    ],
    { segments: 10, up: [0, 0, 1] },
  );

  loop(kit.buffer("Collar", "extra"), circle(22, (a) => [Math.sin(a) * 0.047, 0.558 - Math.cos(a) * 0.01, Math.cos(a) * 0.044 + 0.004]), 0.0075, 0.011, NECK, [0, 1, 0]);
  ellipsoidMesh(kit.buffer("Collar", "accent"), [0, 0.506, 0.086 + torso.extra(0.506)], [0.02, 0.021, 0.019], CHEST, 14, 8);
  ellipsoidMesh(kit.buffer("Collar", "frame"), [0, 0.497, 0.103 + torso.extra(0.497)], [0.004, 0.009, 0.004], CHEST, 8, 6);
}
