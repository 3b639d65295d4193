import { describe, expect, test, vi } from "vitest";
import { DEFAULT_DESIGN, normalizeDesign, type DesignSpec } from "..";
import { buildDesign } from "../kit";
import { readGlb } from "../glb-reader.fixture";
import { buildGeometry, type KitGeometry } from "./build";
import { TorsoProfile } from "./torso";
import { scaleAbout, type Vec3 } from "./vec";

// Each test builds whole designs: generous on a loaded machine.
vi.setConfig({ testTimeout: 30_000 });

const design = (changes: Record<string, unknown>) => normalizeDesign({ ...DEFAULT_DESIGN, ...changes });
const buffer = (g: KitGeometry, mesh: string, material: string) =>
  g.meshes.find((m) => m.name === mesh)!.buffers.find((b) => b.material === material && b.indices.length > 0);
const vertices = (g: KitGeometry, mesh: string, material: string): Vec3[] => {
  const b = buffer(g, mesh, material);
  return b ? Array.from({ length: b.skins.length }, (_, i) => [b.positions[3 * i], b.positions[3 * i + 1], b.positions[3 * i + 2]] as Vec3) : [];
};
/** Vertices of a tube with rounded ends: three extra rings per rounded end, and the two cap apexes. */
const tube = (rings: number, segments: number, roundedEnds = 2) => (rings + 3 * roundedEnds) * segments + 2;

const BASE_BONES = 20;
const EAR_BONES = ["LeftEar1", "LeftEar2", "LeftEarEnd", "RightEar1", "RightEar2", "RightEarEnd"];
const TAIL_BONES = ["Tail1", "Tail2", "Tail3", "Tail4", "TailEnd"];
const HAIR_BONES = ["LeftHair1", "LeftHair2", "LeftHairEnd", "RightHair1", "RightHair2", "RightHairEnd"];

describe("bones and spring chains follow the ears, tail and hair", () => {
  test.each<[string, Record<string, unknown>, string[], string[]]>([
    ["a rabbit with a pom tail", { ears: "bunny", tail: "pom" }, EAR_BONES, ["LeftEar", "RightEar"]],
    ["a fox", {}, TAIL_BONES, ["Tail"]],
    ["mouse ears and a pom", { ears: "mouse", tail: "pom" }, [], []],
    ["bear ears and a pom", { ears: "bear", tail: "pom" }, [], []],
    ["cat ears and tail", { ears: "cat", tail: "cat" }, TAIL_BONES, ["Tail"]],
    ["everything that swings", { ears: "dog", tail: "cat", hair: "pigtails" }, [...EAR_BONES, ...TAIL_BONES, ...HAIR_BONES], ["LeftEar", "RightEar", "Tail", "LeftHair", "RightHair"]],
  ])("%s", (_label, changes, extraBones, springs) => {
    const g = buildGeometry(design(changes));
    expect(g.bones.slice(0, 6).map((b) => b.name)).toEqual(["Root", "Hips", "Spine", "Chest", "Neck", "Head"]);
    expect(g.bones.slice(BASE_BONES).map((b) => b.name)).toEqual(extraBones);
    expect(g.springs.map((s) => s.name)).toEqual(springs);
    for (const spring of g.springs) expect(spring.joints).toHaveLength(spring.name === "Tail" ? 5 : 3);
    expect(g.meshes.map((m) => m.name)).toEqual(["Body", "Face", "Headphones", "Bow", "Crown", "Halo", "Glasses", "Lenses", "Scarf", "Collar"]);
  });

  test("the tail's last stretch hangs on Tail4 alone, each bone listed once", () => {
    const g = buildGeometry(DEFAULT_DESIGN);
    const skins = g.meshes[0].buffers.flatMap((b) => b.skins).filter((s) => s.some(([bone]) => bone.startsWith("Tail")));
    expect(skins.length).toBeGreaterThan(0);
    for (const skin of skins) expect(new Set(skin.map(([bone]) => bone)).size).toBe(skin.length);
    expect(skins.some((s) => s.some(([bone]) => bone === "TailEnd"))).toBe(false);
  });
});

test("choosing headwear, glasses or neckwear changes only the slot defaults, not the geometry", () => {
  const plain = readGlb(buildDesign(DEFAULT_DESIGN, "x").bytes);
  const worn = readGlb(buildDesign(design({ headwear: "headphones", eyewear: "shades", neckwear: "scarf" }), "x").bytes);
  expect(Buffer.from(worn.bin).equals(Buffer.from(plain.bin))).toBe(true);
  const defaults = (g: typeof plain) => (g.json.extras.vask.slots as { default: string }[]).map((s) => s.default);
  expect([defaults(plain), defaults(worn)]).toEqual([["none", "none", "none"], ["headphones", "shades", "scarf"]]);
});

describe("hair and markings", () => {
  test.each<[string, DesignSpec["hair"], boolean]>([
    ["no hair leaves the hair material unused", "none", false],
    ["a tuft", "tuft", true],
    ["spikes", "spikes", false],
    ["pigtails also draw the tuft", "pigtails", true],
  ])("%s", (_label, hair, tuft) => {
    const points = vertices(buildGeometry(design({ hair })), "Body", "hair");
    expect(points.length > 0).toBe(hair !== "none");
    // The tuft's tip curls forward over the forehead, well in front of any other hair.
    expect(points.some(([x, y, z]) => Math.abs(x - 0.04) < 0.01 && Math.abs(y - 0.993) < 0.01 && z > 0.14)).toBe(tuft);
  });

  test.each<[DesignSpec["markings"], number]>([
    ["none", 0],
    ["spots", 6 * (1 + 2 * 16)],
    ["patch", 1 + 4 * 28],
  ])("markings %s", (markings, count) => {
    expect(vertices(buildGeometry(design({ markings })), "Face", "spots")).toHaveLength(count);
  });
});

describe("outfits", () => {
  const waistband = tube(3, 24);
  const cuffs = 2 * tube(3, 16);
  const hood = tube(25, 12, 0);
  const collarBand = tube(23, 8, 0);
  test.each<[DesignSpec["outfit"], number, boolean]>([
    // A hoodie has its hood and no collar band; a tee and a dress have a collar band in the trim
    // colour; overalls are the trim, with the shirt's collar band in the outfit colour.
    ["hoodie", waistband + cuffs + hood, false],
    ["tee", waistband + collarBand + cuffs, true],
    ["dress", tube(3, 28) + tube(3, 24) + collarBand + cuffs, true],
    ["overalls", tube(6, 24, 1) + 2 * tube(5, 10) + cuffs, false],
  ])("%s", (outfit, trimVertices, bareArms) => {
    const g = buildGeometry(design({ outfit }));
    expect(vertices(g, "Body", "trim")).toHaveLength(trimVertices);
    const outfitPoints = vertices(g, "Body", "outfit");
    // Round the neck, outside the garment's top and inside the shoulders.
    const collarInOutfit = outfitPoints.filter(([x, y, z]) => y > 0.53 && y < 0.547 && Math.abs(x) < 0.06 && Math.hypot(x / 0.045, (z - 0.002) / 0.042) > 1.15);
    expect(collarInOutfit.length > 0).toBe(outfit === "overalls");
    const forearm = vertices(g, "Body", "fur").filter(([x, y]) => Math.abs(x) > 0.26 && Math.abs(x) < 0.32 && Math.abs(y - 0.5) < 0.05);
    expect(forearm.length > 0).toBe(bareArms);
    const strings = vertices(g, "Body", "cream").filter(([x, y, z]) => Math.abs(x) < 0.04 && y > 0.42 && y < 0.51 && z > 0.05);
    expect(strings.length > 0).toBe(outfit === "hoodie");
  });
});

describe("sizes", () => {
  test("the ear factor scales ears about their pivots, and the head factor then scales them again with the head", () => {
    const g = buildGeometry(design({ ears: "bunny", shape: { ears: 1.4, head: 1.15 } }));
    const p0: Vec3 = [0.075, 0.915, -0.01];
    const expected = scaleAbout([0, 0.6, 0], 1.15, scaleAbout([0.105, 0.885, -0.012], 1.4, p0));
    g.bones.find((b) => b.name === "LeftEar1")!.pos.forEach((x, i) => expect(x).toBeCloseTo(expected[i], 12));
    // The neck and body stay, the head bone itself too.
    expect(g.bones.find((b) => b.name === "Head")!.pos).toEqual([0, 0.585, 0]);
    g.eyes.forEach((x, i) => expect(x).toBeCloseTo([0, 0.015 + 0.151 * 1.15, 0.195 * 1.15][i], 12));
  });

  test("a larger head scales its vertices and their morph deltas, not the body", () => {
    const plain = buildGeometry(DEFAULT_DESIGN);
    const big = buildGeometry(design({ shape: { head: 1.15 } }));
    const top = (g: KitGeometry) => Math.max(...vertices(g, "Body", "fur").map(([, y]) => y));
    expect(top(big) - 0.6).toBeCloseTo((top(plain) - 0.6) * 1.15, 9);
    const smile = (g: KitGeometry) => [...buffer(g, "Face", "mouth")!.morphs.get("smile")!.values()].map((d) => d[1]);
    smile(big).forEach((d, i) => expect(d).toBeCloseTo(smile(plain)[i] * 1.15, 12));
    expect(vertices(big, "Body", "outfit")).toEqual(vertices(plain, "Body", "outfit"));
  });

  test("small eyes shrink the eyes and the blink, and each blink closes one eye", () => {
    const width = (g: KitGeometry) => Math.max(...vertices(g, "Face", "white").map(([x]) => x));
    const blink = (g: KitGeometry, target: string) => g.meshes[1].buffers.flatMap((b) => [...(b.morphs.get(target) ?? [])].map(([v, d]) => [b.positions[3 * v], d[1]]));
    const small = buildGeometry(design({ shape: { eyes: 0.8 } }));
    const plain = buildGeometry(DEFAULT_DESIGN);
    expect(width(small)).toBeLessThan(width(plain));
    const depth = (g: KitGeometry) => Math.min(...blink(g, "blinkL").map(([, dy]) => dy));
    expect(depth(small)).toBeGreaterThan(depth(plain));
    expect(blink(plain, "blinkL").every(([x]) => x > 0)).toBe(true);
    expect(blink(plain, "blinkR").every(([x]) => x < 0)).toBe(true);
  });

  test("a larger body moves the hoodie strings and the pom tail out by the extra depth; the top ring keeps its size", () => {
    const torso = new TorsoProfile(1.25, "hoodie");
    expect(torso.at(0.532)).toEqual(new TorsoProfile(1, "hoodie").at(0.532));
    expect(torso.extra(0.532)).toBe(0);
    const front = (g: KitGeometry, material: string, above: number, below: number) =>
      Math.max(...vertices(g, "Body", material).filter(([x, y]) => Math.abs(x) < 0.05 && y > above && y < below).map(([, , z]) => z));
    const back = (g: KitGeometry) => Math.min(...vertices(g, "Body", "cream").map(([, , z]) => z));
    const plain = buildGeometry(design({ tail: "pom" }));
    const big = buildGeometry(design({ tail: "pom", shape: { body: 1.25 } }));
    expect(front(big, "accent", 0.41, 0.44) - front(plain, "accent", 0.41, 0.44)).toBeCloseTo(torso.extra(0.426), 9);
    expect(back(plain) - back(big)).toBeCloseTo(torso.extra(0.3), 9);
  });
});
