import { describe, expect, test } from "vitest";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { DESIGN_PRESETS } from ".";
import { BUILTIN_MODELS, buildBuiltinModel } from "./builtin-models";
import { readGlb } from "./glb-reader.fixture";

const preset = (id: string) => DESIGN_PRESETS.find((p) => p.id === id)!.spec;
const built = new Map(BUILTIN_MODELS.map((m) => [m.id, buildBuiltinModel(m)]));

test("the character index lists the three models under their names and files", () => {
  const index = JSON.parse(readFileSync(resolve(__dirname, "../../public/characters/index.json"), "utf8")) as { id: string; name: string; file: string; kind: string }[];
  expect(index.filter((e) => e.kind === "3d")).toEqual(BUILTIN_MODELS.map((m) => ({ id: m.id, name: m.name, file: m.file, kind: "3d" })));
});

test("the designs: Miso 3D is the fox preset, Mochi and Sumi take from the rabbit and the cat", () => {
  const [miso, mochi, sumi] = BUILTIN_MODELS.map((m) => m.design);
  expect(miso).toEqual(preset("fox"));
  const bunny = preset("bunny");
  expect(mochi).toMatchObject({ ears: "bunny", tail: "pom", cheekFluff: false, outfit: "hoodie", hair: "tuft", headwear: "bow", emblem: "none" });
  expect(mochi.colors).toEqual({ ...bunny.colors, outfit: bunny.colors.extra, trim: "#c85c86", accent: "#8fe3cf", extra: "#e2504c" });
  expect(sumi).toMatchObject({ ears: "cat", tail: "cat", cheekFluff: false, hair: "tuft", headwear: "headphones", neckwear: "none" });
  expect(sumi.colors.iris).toBe(preset("cat").colors.iris);
  for (const m of [miso, mochi, sumi]) {
    expect(m.shape).toEqual({ head: 1, body: 1, ears: 1, tail: 1, eyes: 1 });
    expect(m.colors.hair).toBe(m.colors.fur);
  }
});

describe.each(BUILTIN_MODELS.map((m) => [m.id, m] as const))("%s", (id, model) => {
  const bytes = built.get(id)!;
  const { json } = readGlb(bytes);
  const vask = json.extras.vask;

  test("two builds give the same bytes", () => {
    expect(Buffer.from(buildBuiltinModel(model)).equals(Buffer.from(bytes))).toBe(true);
  }, 30_000);

  test("its own 26 materials, the tuft drawn in the fur", () => {
    expect(json.materials.map((m) => m.name)).toEqual([
      "extra", "frame", "lens", "halo", "crest", "spots", "glow0", "glow1", "glow2", "glow3", "glow4",
      "fur", "cream", "paws", "outfit", "trim", "accent", "nose", "white", "iris", "pupil", "lash", "brow", "mouth", "tongue", "blush",
    ]);
    const body = json.meshes[0].primitives.map((p) => json.materials[p.material].name);
    expect(body).not.toContain("hair");
    expect(new Set(body).size).toBe(body.length);
  });

  test("nodes, meshes, morph targets and spring chains", () => {
    const springs = json.extensions.VRMC_springBone.springs;
    const chain = (name: string) => springs.find((s) => s.name === name)!.joints[0];
    if (model.design.ears === "bunny") {
      expect(json.nodes).toHaveLength(36);
      expect(springs.map((s) => s.name)).toEqual(["LeftEar", "RightEar"]);
      expect(chain("LeftEar")).toMatchObject({ stiffness: 2.4, gravityPower: 0.05, dragForce: 0.5, hitRadius: 0.02 });
    } else {
      expect(json.nodes).toHaveLength(35);
      expect(springs.map((s) => s.name)).toEqual(["Tail"]);
      expect(chain("Tail")).toMatchObject({ stiffness: model.design.tail === "fox" ? 1.6 : 1.1, gravityPower: 0.04, dragForce: 0.45, hitRadius: 0.03 });
    }
    expect(json.meshes.map((m) => m.name)).toEqual(["Body", "Face", "Headphones", "Bow", "Crown", "Halo", "Glasses", "Lenses", "Scarf", "Collar"]);
    expect(json.meshes[1].extras!.targetNames).toHaveLength(20);
  });

  test("meta and extras: no stored design and no hair colour", () => {
    expect(json.extensions.VRMC_vrm.meta).toMatchObject({ name: model.name, authors: ["Vellora"], copyrightInformation: "Comes with Vellora for its users." });
    expect(Object.keys(vask)).toEqual(["id", "description", "palette", "derived", "slots", "props", "handLength", "deskGap"]);
    expect([vask.id, vask.description]).toEqual([model.id, model.description]);
    const palette = vask.palette as Record<string, { label: string; default: string }>;
    expect(Object.entries(palette).map(([key, e]) => [key, e.label])).toEqual([
      ["fur", "Fur"], ["cream", "Light fur"], ["paws", "Paws"], ["outfit", "Hoodie"], ["trim", "Hood and cuffs"],
      ["iris", "Eyes"], ["accent", "Accent"], ["extra", "Scarf and collar"],
    ]);
    expect(palette.fur.default).toBe(model.design.colors.fur);
    const slots = vask.slots as { id: string; default: string }[];
    expect(slots.map((s) => [s.id, s.default])).toEqual([["headwear", model.design.headwear], ["eyewear", "none"], ["neckwear", "none"]]);
  });
});

test("the descriptions", () => {
  expect(BUILTIN_MODELS.map((m) => m.description)).toEqual([
    "The fox in a hoodie, in three dimensions.",
    "A soft rabbit with ears that bounce.",
    "A black cat who streams at night.",
  ]);
});
