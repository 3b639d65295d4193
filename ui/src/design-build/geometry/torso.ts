// The torso and what is worn on it: the garment of each outfit, the neck, collar band, hood and
// strings, and the emblem on the chest.
import type { DesignSpec } from "../design-model";
import type { Skin } from "../kit-types";
import type { KitBuilder } from "./kit-builder";
import { blend, rigid } from "./mesh-buffer";
import { circle, ellipsoidMesh, loop, sweepTube, type Ring } from "./primitives";
import { normalize, rad, type Vec3 } from "./vec";

interface ProfileRing {
  y: number;
  width: number;
  depth: number;
  skin: Skin;
  /** How much of the body factor this ring takes. */
  weight: number;
}

const PROFILE: readonly ProfileRing[] = [
  { y: 0.238, width: 0.078, depth: 0.07, skin: rigid("Hips"), weight: 0.6 },
  { y: 0.28, width: 0.099, depth: 0.089, skin: rigid("Hips"), weight: 1 },
  { y: 0.34, width: 0.105, depth: 0.093, skin: blend("Hips", "Spine", 0.5), weight: 1 },
  { y: 0.4, width: 0.099, depth: 0.087, skin: blend("Spine", "Chest", 0.5), weight: 1 },
  { y: 0.46, width: 0.087, depth: 0.077, skin: rigid("Chest"), weight: 0.8 },
  { y: 0.505, width: 0.064, depth: 0.056, skin: rigid("Chest"), weight: 0.4 },
  { y: 0.532, width: 0.042, depth: 0.04, skin: blend("Chest", "Neck", 0.4), weight: 0 },
];

/** The torso's cross-section at any height, for the body factor and the outfit. */
export class TorsoProfile {
  readonly rings: readonly ProfileRing[];

  constructor(
    body: number,
    private readonly outfit: DesignSpec["outfit"],
  ) {
    this.rings = PROFILE.map((r) => {
      const f = 1 + (body - 1) * r.weight;
      return { ...r, width: r.width * f, depth: r.depth * f };
    });
  }

  /** Half-width and half-depth at a height, between the rings around it. */
  at(y: number, rings: readonly ProfileRing[] = this.rings): { width: number; depth: number } {
    let i = 0;
    while (i + 1 < rings.length - 1 && rings[i + 1].y <= y) i++;
    const a = rings[i];
    const b = rings[i + 1];
    const f = Math.min(1, Math.max(0, (y - a.y) / (b.y - a.y)));
    return { width: a.width + (b.width - a.width) * f, depth: a.depth + (b.depth - a.depth) * f };
  }

  /** A point on the front of the clothed torso. */
  front(x: number, y: number): Vec3 {
    const { width, depth } = this.at(y);
    const overalls = this.outfit === "overalls" && y <= 0.49 ? 0.0055 : 0;
    return [x, y, depth * Math.sqrt(Math.max(0, 1 - (x / width) ** 2)) + 0.0035 + overalls];
  }

  /** How much deeper the torso is at a height than at the usual body size. */
  extra(y: number): number {
    return this.at(y).depth - this.at(y, PROFILE).depth;
  }
}

const CHEST = rigid("Chest");
const HIPS = rigid("Hips");

export function buildTorso(kit: KitBuilder, spec: DesignSpec, torso: TorsoProfile): void {
  const outfit = spec.outfit;
  const Bo = spec.shape.body;
  sweepTube(kit.body("outfit"), torso.rings.map((r) => ({ c: [0, r.y, 0], rx: r.width, ry: r.depth, skin: r.skin })), { segments: 24 });

  const band = (material: string, ys: number[], radii: (y: number) => [number, number], skin: Skin, segments: number) =>
    sweepTube(kit.body(material), ys.map((y) => ({ c: [0, y, 0], rx: radii(y)[0], ry: radii(y)[1], skin })), { segments });

  if (outfit === "hoodie" || outfit === "tee") {
    const d = 1 + (Bo - 1) * 0.9;
    band("trim", [0.244, 0.258, 0.272], () => [0.098 * d, 0.088 * d], HIPS, 24);
  } else if (outfit === "dress") {
    const { width: w, depth: h } = torso.at(0.36);
    const skirt: Ring[] = [
      [0.368, 0.003], [0.335, 0.016], [0.295, 0.031], [0.25, 0.044], [0.215, 0.052], [0.196, 0.055],
    ].map(([y, more]) => ({ c: [0, y, 0], rx: w + more, ry: h + more, skin: HIPS }));
    skirt.push({ c: [0, 0.2, 0], rx: 0.05, ry: 0.045, skin: HIPS });
    sweepTube(kit.body("outfit"), skirt, { segments: 28, ends: "none" });
    band("trim", [0.207, 0.197, 0.187], () => [w + 0.058, h + 0.058], HIPS, 28);
    band("trim", [0.37, 0.384, 0.398], (y) => [torso.at(y).width + 0.005, torso.at(y).depth + 0.005], blend("Spine", "Chest", 0.5), 24);
  } else {
    const { width: w, depth: h } = torso.at(0.49);
    const rings: Ring[] = torso.rings
      .filter((r) => r.y < 0.47)
      .map((r) => ({ c: [0, r.y, 0] as Vec3, rx: r.width + 0.0055, ry: r.depth + 0.0055, skin: r.skin }));
    rings.push({ c: [0, 0.49, 0], rx: w + 0.0055, ry: h + 0.0055, skin: CHEST });
    sweepTube(kit.body("trim"), rings, { segments: 24, ends: "start" });
    for (const s of [1, -1]) {
      const z = torso.front(s * 0.04, 0.486)[2];
      const strap: Vec3[] = [[s * 0.04, 0.484, z], [s * 0.047, 0.527, 0.036], [s * 0.05, 0.55, 0], [s * 0.047, 0.527, -0.036], [s * 0.04, 0.484, -z]];
      sweepTube(kit.body("trim"), strap.map((c) => ({ c, rx: 0.013, ry: 0.006, skin: CHEST })), { segments: 10, up: [0, 0, 1] });
      ellipsoidMesh(kit.body("accent"), [s * 0.04, 0.476, z + 0.005], [0.0085, 0.0085, 0.005], CHEST, 12, 6);
    }
  }

  sweepTube(
    kit.body("fur"),
    [
      { c: [0, 0.5, 0.004], rx: 0.034, ry: 0.032, skin: CHEST },
      { c: [0, 0.55, 0.004], rx: 0.034, ry: 0.032, skin: rigid("Neck") },
      { c: [0, 0.61, 0.004], rx: 0.034, ry: 0.032, skin: rigid("Neck") },
    ],
    { segments: 14 },
  );

  if (outfit !== "hoodie") {
    const points = circle(22, (a) => [Math.sin(a) * 0.045, 0.535, Math.cos(a) * 0.042 + 0.002]);
    loop(kit.body(outfit === "overalls" ? "outfit" : "trim"), points, 0.009, 0.008, CHEST, [0, 1, 0]);
    return;
  }

  const hood: Ring[] = [];
  for (let k = 0; k <= 24; k++) {
    const t = rad(-180 + 15 * k);
    const n = (1 - Math.cos(t)) / 2;
    hood.push({
      c: [Math.sin(t) * (0.064 + 0.012 * n), 0.532 + 0.012 * n, Math.cos(t) * 0.058 - 0.03 * n],
      rx: 0.019 + 0.024 * n,
      ry: 0.02 + 0.032 * n,
      skin: CHEST,
    });
  }
  sweepTube(kit.body("trim"), hood, { segments: 12, up: [0, 1, 0], ends: "none" });
  for (const s of [1, -1]) {
    const string: Vec3[] = [
      [s * 0.026, 0.505, 0.058 + torso.extra(0.505)],
      [s * 0.029, 0.47, 0.079 + torso.extra(0.47)],
      [s * 0.031, 0.435, 0.088 + torso.extra(0.435)],
    ];
    sweepTube(kit.body("cream"), string.map((c) => ({ c, rx: 0.006, skin: CHEST })), { segments: 8 });
    ellipsoidMesh(kit.body("accent"), [s * 0.031, 0.426, 0.089 + torso.extra(0.426)], [0.009, 0.012, 0.009], CHEST, 10, 6);
  }
}

const EMBLEM_NORMAL = normalize([0, 0.15, 0.99]);

/** Flat triangles on the chest in the accent colour. */
export function buildEmblem(kit: KitBuilder, spec: DesignSpec, torso: TorsoProfile): void {
  if (spec.emblem === "none") return;
  const buffer = kit.body("accent");
  const vertex = (x: number, y: number) => buffer.addVertex(torso.front(x, y), CHEST, undefined, EMBLEM_NORMAL);
  const fan = (centre: [number, number], offsets: [number, number][]) => {
    const since = buffer.indices.length;
    const middle = vertex(centre[0], centre[1]);
    const rim = offsets.map(([x, y]) => vertex(centre[0] + x, centre[1] + y));
    rim.forEach((v, k) => buffer.triangle(middle, v, rim[(k + 1) % rim.length]));
    buffer.fixToward(since, [0, 0, 1]);
  };
  switch (spec.emblem) {
    case "bolt":
      for (const triangle of [
        [[0.013, 0.033], [-0.015, -0.005], [0.004, -0.002]],
        [[-0.009, -0.033], [0.015, 0.007], [-0.004, 0.004]],
      ]) {
        const since = buffer.indices.length;
        const [a, b, c] = triangle.map(([x, dy]) => vertex(x, 0.452 + dy));
        buffer.triangle(a, b, c);
        buffer.fixToward(since, [0, 0, 1]);
      }
      break;
    case "star":
      fan([0, 0.434], Array.from({ length: 10 }, (_, k) => {
        const a = (2 * Math.PI * k) / 10;
        const r = k % 2 === 0 ? 0.023 : 0.0098;
        return [r * Math.sin(a), r * Math.cos(a)];
      }));
      break;
    case "heart":
      fan([0, 0.432], Array.from({ length: 28 }, (_, k) => {
        const t = (2 * Math.PI * k) / 28;
        const f = 0.023 / 17;
        return [16 * Math.sin(t) ** 3 * f, (13 * Math.cos(t) - 5 * Math.cos(2 * t) - 2 * Math.cos(3 * t) - Math.cos(4 * t)) * f];
      }));
      break;
  }
}
