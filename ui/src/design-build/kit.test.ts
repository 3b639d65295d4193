import { describe, expect, test } from "vitest";
import { DEFAULT_DESIGN, DESIGN_PRESETS, normalizeDesign } from ".";
import { srgbToLinear } from "./colour";
import { accessorValues, readGlb } from "./glb-reader.fixture";
import { buildDesign, GlbWriter, type KitModel } from "./kit";
import { MeshBuffer, rigid } from "./geometry/mesh-buffer";
import { UI_DICTIONARY } from "../i18n/dictionary";

const built = buildDesign(DEFAULT_DESIGN, "My character");
const glb = readGlb(built.bytes);
const doc = glb.json;
const vrm = doc.extensions.VRMC_vrm;

describe("the file", () => {
  test("chunks and buffer views are 4-byte aligned and the lengths add up", () => {
    const view = new DataView(built.bytes.buffer);
    expect(view.getUint32(0, true)).toBe(0x46546c67);
    expect(view.getUint32(4, true)).toBe(2);
    expect(glb.totalLength).toBe(built.bytes.length);
    expect(built.bytes.length).toBe(20 + glb.jsonLength + 8 + glb.binLength);
    expect(glb.jsonLength % 4).toBe(0);
    expect(glb.binLength % 4).toBe(0);
    expect(view.getUint32(16, true)).toBe(0x4e4f534a);
    expect(view.getUint32(24 + glb.jsonLength, true)).toBe(0x004e4942);
    expect(new TextDecoder().decode(built.bytes.subarray(20, 20 + glb.jsonLength))).toMatch(/\} *$/);
    expect((doc.buffers as { byteLength: number }[])[0].byteLength).toBe(glb.binLength);
    for (const v of doc.bufferViews) expect(v.byteOffset % 4).toBe(0);
    // One buffer view per accessor, in creation order, the inverse bind matrices first.
    expect(doc.accessors.map((a) => a.bufferView)).toEqual(doc.bufferViews.map((_, i) => i));
    expect(doc.accessors[0]).toMatchObject({ type: "MAT4", componentType: 5126, count: doc.nodes.length - 10 });
    expect(doc.bufferViews[0].target).toBeUndefined();
  });

  test("the document's keys, extensions, skin and scene", () => {
    expect(Object.keys(doc)).toEqual(["asset", "extensionsUsed", "scene", "scenes", "nodes", "meshes", "materials", "skins", "accessors", "bufferViews", "buffers", "extras", "extensions"]);
    expect(doc.asset).toEqual({ version: "2.0", generator: "Vellora character kit" });
    expect(doc.extensionsUsed).toEqual(["VRMC_vrm", "VRMC_springBone", "VRMC_materials_mtoon", "KHR_materials_unlit"]);
    const bones = doc.nodes.length - 10;
    expect(doc.skins).toEqual([{ joints: [...Array(bones).keys()], inverseBindMatrices: 0, skeleton: 0 }]);
    expect((doc.scenes as { nodes: number[] }[])[0].nodes).toEqual([0, ...Array.from({ length: 10 }, (_, i) => bones + i)]);
    expect(doc.nodes.slice(bones).map((n) => [n.name, n.mesh, n.skin])).toEqual(
      ["Body", "Face", "Headphones", "Bow", "Crown", "Halo", "Glasses", "Lenses", "Scarf", "Collar"].map((name, i) => [name, i, 0]),
    );
    // A bone's translation is relative to its parent.
    const head = doc.nodes.find((n) => n.name === "Head")!;
    expect(head.translation![1]).toBeCloseTo(0.065, 9);
    expect(doc.nodes[0].children).toEqual([1]);
  });

  test("the primitive's accessors come in their fixed order with bounds on positions", () => {
    const body = doc.meshes[0].primitives[0];
    const face = doc.meshes[1].primitives[0];
    expect(body.attributes).toEqual({ POSITION: 1, NORMAL: 2, COLOR_0: 3, JOINTS_0: 4, WEIGHTS_0: 5 });
    expect(body.indices).toBe(6);
    expect(body.targets).toBeUndefined();
    expect(doc.accessors[1].min).toHaveLength(3);
    expect(doc.bufferViews[1].target).toBe(34962);
    expect(doc.bufferViews[6].target).toBe(34963);
    expect(face.targets).toHaveLength(20);
    expect(doc.bufferViews[face.targets![0].POSITION].target).toBeUndefined();
    expect(doc.meshes[1].weights).toEqual(Array(20).fill(0));
  });

  test("materials: 21 in their order, MToon with outlines, the blush invisible", () => {
    expect(doc.materials.map((m) => m.name)).toEqual([
      "hair", "extra", "frame", "lens", "halo", "spots", "fur", "cream", "paws", "outfit", "trim", "accent",
      "nose", "white", "iris", "pupil", "lash", "brow", "mouth", "tongue", "blush",
    ]);
    const fur = doc.materials[6];
    expect(fur.pbrMetallicRoughness).toEqual({ baseColorFactor: [...srgbToLinear("#f08a3c"), 1], metallicFactor: 0, roughnessFactor: 1 });
    expect(fur.extensions.KHR_materials_unlit).toEqual({});
    expect(fur.extensions.VRMC_materials_mtoon).toMatchObject({ outlineWidthMode: "worldCoordinates", outlineWidthFactor: 0.0035, shadeColorFactor: srgbToLinear("#b2662c") });
    const iris = doc.materials[14].extensions.VRMC_materials_mtoon;
    expect(iris).toMatchObject({ outlineWidthMode: "none", outlineWidthFactor: 0, shadeColorFactor: srgbToLinear("#3fa7d6") });
    expect(doc.materials[20]).toMatchObject({ alphaMode: "BLEND", pbrMetallicRoughness: { baseColorFactor: [...srgbToLinear("#ff7d8e"), 0] } });
    expect(doc.materials[12].pbrMetallicRoughness.baseColorFactor.slice(0, 3)).toEqual(srgbToLinear("#3b261e"));
  });

  test("the face's morph targets and the expressions bound to them", () => {
    expect(doc.meshes[1].extras!.targetNames).toEqual([
      "blinkL", "joyL", "blinkR", "joyR", "angry", "sad", "surprised", "lookLeft", "lookRight", "lookUp", "lookDown",
      "browUp", "browDown", "aa", "ih", "ou", "ee", "oh", "smile", "frown",
    ]);
    const { preset, custom } = vrm.expressions;
    expect(Object.keys(preset)).toEqual([
      "blink", "blinkLeft", "blinkRight", "aa", "ih", "ou", "ee", "oh", "lookUp", "lookDown", "lookLeft", "lookRight",
      "happy", "angry", "sad", "relaxed", "surprised",
    ]);
    expect(Object.keys(custom)).toEqual(["smile", "frown", "browUp", "browDown", "blush"]);
    const faceNode = doc.nodes.findIndex((n) => n.name === "Face");
    expect(preset.sad.morphTargetBinds).toEqual([{ node: faceNode, index: 5, weight: 1 }, { node: faceNode, index: 19, weight: 0.7 }]);
    expect(preset.relaxed).toMatchObject({ overrideBlink: "block", overrideMouth: "none", isBinary: false });
    expect(custom.blush.materialColorBinds).toEqual([{ material: 20, type: "color", targetValue: [...srgbToLinear("#ff7d8e"), 0.62] }]);
  });

  test("meta, humanoid and look-at", () => {
    expect(vrm.meta).toEqual({
      name: "My character",
      version: "1.0.0",
      authors: ["Vellora"],
      copyrightInformation: expect.stringMatching(/Vellora.*users/),
      licenseUrl: "https://vrm.dev/licenses/1.0/",
      avatarPermission: "everyone",
      commercialUsage: "corporation",
      creditNotation: "unnecessary",
      allowRedistribution: false,
      modification: "prohibited",
    });
    expect(Object.keys(vrm.humanoid.humanBones)).toHaveLength(19);
    expect(vrm.humanoid.humanBones.leftUpperArm).toEqual({ node: doc.nodes.findIndex((n) => n.name === "LeftUpperArm") });
    expect(vrm.lookAt.type).toBe("expression");
    vrm.lookAt.offsetFromHeadBone.forEach((x: number, i: number) => expect(x).toBeCloseTo([0, 0.166, 0.195][i], 12));
    expect(vrm.lookAt.rangeMapVerticalUp).toEqual({ inputMaxValue: 30, outputScale: 1 });
  });
});

describe("buildDesign", () => {
  test("an unnamed design takes the fallback name for the model, the id and the stored design", () => {
    expect([built.id, built.name]).toEqual(["my.my-character", "My character"]);
    expect(doc.extras.vask.id).toBe("my.my-character");
    expect(doc.extras.vask.design).toEqual({ ...DEFAULT_DESIGN, name: "My character" });
  });

  test("a named design keeps its name", () => {
    const named = buildDesign(normalizeDesign({ name: "Bé Mèo Đen" }), "My character");
    expect([named.id, named.name]).toEqual(["my.be-meo-den", "Bé Mèo Đen"]);
    expect(readGlb(named.bytes).json.extensions.VRMC_vrm.meta.name).toBe("Bé Mèo Đen");
  }, 30_000);

  test("the extras: keys, palette, derived colours, slots and desk measures", () => {
    const cat = readGlb(buildDesign(DESIGN_PRESETS[1].spec, "Cat").bytes).json.extras.vask;
    expect(Object.keys(cat)).toEqual(["id", "description", "palette", "derived", "slots", "design", "props", "handLength", "deskGap"]);
    expect(cat.description).toBe("");
    expect(cat.palette).toEqual({
      fur: { label: "Fur", default: "#55525f" },
      cream: { label: "Light fur", default: "#eceaf4" },
      paws: { label: "Paws", default: "#34323d" },
      outfit: { label: "Hoodie", default: "#e86a92" },
      trim: { label: "Hood and cuffs", default: "#b8436a" },
      iris: { label: "Eyes", default: "#f5c542" },
      accent: { label: "Accent", default: "#ffd166" },
      extra: { label: "Scarf and collar", default: "#d8425a" },
      hair: { label: "Hair", default: "#55525f" },
    });
    expect(cat.derived).toEqual({ nose: { from: "paws", shade: -0.35 }, brow: { from: "fur", shade: -0.5 }, spots: { from: "fur", shade: -0.24 } });
    expect(cat.slots).toEqual([
      {
        id: "headwear", label: "Headwear", default: "none",
        variants: [
          { id: "none", label: "None", nodes: [] }, { id: "headphones", label: "Headphones", nodes: ["Headphones"] },
          { id: "bow", label: "Bow", nodes: ["Bow"] }, { id: "crown", label: "Crown", nodes: ["Crown"] }, { id: "halo", label: "Halo", nodes: ["Halo"] },
        ],
      },
      {
        id: "eyewear", label: "Glasses", default: "none",
        variants: [{ id: "none", label: "None", nodes: [] }, { id: "glasses", label: "Glasses", nodes: ["Glasses"] }, { id: "shades", label: "Sunglasses", nodes: ["Glasses", "Lenses"] }],
      },
      {
        id: "neckwear", label: "Round the neck", default: "bell",
        variants: [{ id: "none", label: "None", nodes: [] }, { id: "scarf", label: "Scarf", nodes: ["Scarf"] }, { id: "bell", label: "Collar with a bell", nodes: ["Collar"] }],
      },
    ]);
    expect([cat.props, cat.handLength, cat.deskGap]).toEqual([{}, 0.09, 0.115]);
  }, 30_000);

  test.each([
    ["tee", "T-shirt", "Collar and cuffs"],
    ["dress", "Dress", "Sash and hem"],
    ["overalls", "Shirt", "Overalls"],
  ])("the %s's palette labels", (outfit, outfitLabel, trimLabel) => {
    const palette = readGlb(buildDesign(normalizeDesign({ outfit }), "x").bytes).json.extras.vask.palette as Record<string, { label: string }>;
    expect([palette.outfit.label, palette.trim.label]).toEqual([outfitLabel, trimLabel]);
  }, 30_000);
});

test("every label the kit writes or offers is translated", () => {
  const labels = new Set(["My character", ...DESIGN_PRESETS.map((p) => p.label)]);
  for (const outfit of ["hoodie", "tee", "dress", "overalls"]) {
    const vask = readGlb(buildDesign(normalizeDesign({ outfit }), "x").bytes).json.extras.vask as {
      palette: Record<string, { label: string }>;
      slots: { label: string; variants: { label: string }[] }[];
    };
    for (const entry of Object.values(vask.palette)) labels.add(entry.label);
    for (const slot of vask.slots) [slot, ...slot.variants].forEach((x) => labels.add(x.label));
  }
  expect([...labels].filter((label) => !Object.hasOwn(UI_DICTIONARY, label))).toEqual([]);
}, 30_000);

describe("GlbWriter", () => {
  function model(vertexCount: number, change: (m: KitModel & { meshes: { name: string; buffers: MeshBuffer[] }[] }) => void = () => {}): KitModel {
    const buffer = new MeshBuffer("Body", "fur");
    for (let i = 0; i < vertexCount; i++) buffer.addVertex([i % 7, i % 5, i % 3], rigid("Root"));
    buffer.triangle(0, 1, vertexCount - 1);
    buffer.morph("up", 1, [0, 1, 0]);
    const m = {
      bones: [{ name: "Root", parent: null, pos: [0, 0, 0] as const, human: null }],
      materials: [{ name: "fur", color: "#808080" }],
      meshes: [{ name: "Body", buffers: [buffer] }],
      expressions: [{ name: "lift", morphBinds: [{ mesh: "Body", target: "up" }], colorBinds: [{ material: "fur", value: [1, 0, 0, 1] as const }] }],
      springs: [{ name: "S", joints: ["Root"], stiffness: 1, drag: 0.5, gravity: 0, radius: 0.02 }],
      meta: { name: "t", version: "1", authors: ["a"], copyright: "c", licenseUrl: "u" },
      eyes: [0, 0, 0] as const,
      extras: {},
    };
    change(m);
    return m;
  }

  test.each([
    [65535, 5123],
    [65536, 5125],
  ])("a primitive of %d vertices has indices of component type %d", (count, componentType) => {
    const out = readGlb(GlbWriter.write(model(count)));
    const indices = out.json.accessors[out.json.meshes[0].primitives[0].indices];
    expect(indices.componentType).toBe(componentType);
    expect(accessorValues(out, out.json.meshes[0].primitives[0].indices).flat()).toEqual([0, 1, count - 1]);
  }, 30_000);

  test("a bone listed twice counts once with the whole weight, and colours stay within 0..1", () => {
    const out = readGlb(
      GlbWriter.write(
        model(3, (m) => {
          const b = new MeshBuffer("Body", "fur");
          b.addVertex([0, 0, 0], [["Root", 0.25], ["Root", 0.75]], [1.55, 0.5, -0.2]);
          b.addVertex([1, 0, 0], rigid("Root"));
          b.addVertex([0, 1, 0], rigid("Root"));
          b.triangle(0, 1, 2);
          m.meshes[0].buffers = [b];
          m.expressions = [];
        }),
      ),
    );
    const p = out.json.meshes[0].primitives[0].attributes;
    expect(accessorValues(out, p.JOINTS_0)[0]).toEqual([0, 0, 0, 0]);
    expect(accessorValues(out, p.WEIGHTS_0)[0]).toEqual([1, 0, 0, 0]);
    expect(accessorValues(out, p.COLOR_0)[0]).toEqual([1, 0.5, 0]);
  });

  test.each<[string, (m: KitModel & { meshes: { name: string; buffers: MeshBuffer[] }[] }) => void]>([
    ['unknown bone "Tail"', (m) => (m.springs = [{ ...m.springs[0], joints: ["Tail"] }])],
    ['unknown bone "Hips"', (m) => (m.bones = [...m.bones, { name: "Spine", parent: "Hips", pos: [0, 0, 0], human: null }])],
    ['unknown bone "Neck"', (m) => m.meshes[0].buffers[0].skins.splice(0, 1, rigid("Neck"))],
    ['mesh "Face" is empty', (m) => m.meshes.push({ name: "Face", buffers: [new MeshBuffer("Face", "fur")] })],
    ['mesh "Body" uses unknown material "fur"', (m) => (m.materials = [{ name: "paws", color: "#000000" }])],
    ['mesh "Body": a vertex needs 1 to 4 bones', (m) => m.meshes[0].buffers[0].skins.splice(0, 1, [])],
    ['mesh "Body": a vertex needs 1 to 4 bones', (m) => m.meshes[0].buffers[0].skins.splice(0, 1, Array(5).fill(["Root", 0.2]))],
    ['expression "lift" uses unknown target Body/down', (m) => (m.expressions = [{ name: "lift", morphBinds: [{ mesh: "Body", target: "down" }], colorBinds: [] }])],
    ['expression "lift" uses unknown target Hat/up', (m) => (m.expressions = [{ name: "lift", morphBinds: [{ mesh: "Hat", target: "up" }], colorBinds: [] }])],
    ['expression "lift" uses unknown material "gold"', (m) => (m.expressions = [{ name: "lift", morphBinds: [], colorBinds: [{ material: "gold", value: [1, 1, 1, 1] }] }])],
  ])("refuses: %s", (message, change) => {
    expect(() => GlbWriter.write(model(3, change))).toThrow(new Error(message));
  });
});
