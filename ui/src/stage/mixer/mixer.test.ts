import { describe, expect, test } from "vitest";
import { rig as rigDoc } from "../../package/__fixtures__/documents";
import { createAvatarLayers, ParamMixer, type MixTarget } from "./mixer";
import { Rig } from "../rig/rig";
import { RigSchema } from "../../package/schema";

/** A parameter store that records what the mixer hands it. */
function store(defs: Record<string, number>): MixTarget & { values: Record<string, number> } {
  const values: Record<string, number> = {};
  return {
    values,
    paramDefs: Object.entries(defs).map(([id, d]) => ({ id, default: d })),
    setParam(id, v) {
      values[id] = v;
    },
  };
}

function avatarLayers(m: ParamMixer) {
  const layers = createAvatarLayers(m);
  expect([layers.react.fade, layers.react.additive, layers.idle.fade, layers.face.fade]).toEqual([0, true, 0.08, 0.1]);
  return layers;
}

describe("ParamMixer", () => {
  test("priorities: the list is sorted, equal priorities keep creation order, names are unique", () => {
    const m = new ParamMixer();
    const layers = avatarLayers(m);
    m.layer("late", 10);
    expect(m.layers.map((l) => l.name)).toEqual(["idle", "input", "late", "react", "voice", "face", "expression", "motion", "manual"]);
    expect(m.layer("idle", 99, { fade: 5 })).toBe(layers.idle);
    expect(layers.idle.priority).toBe(0);
    expect(m.layer("x", 1).fade).toBe(0.06);
  });

  test("an entry's weight halves its distance every half-life", () => {
    const m = new ParamMixer();
    const layer = m.layer("face", 30, { fade: 0.1 });
    const target = store({ headYaw: 0 });
    layer.set("headYaw", 1);
    m.apply(target, 0.1);
    expect(layer.entries.get("headYaw")!.weight).toBeCloseTo(0.5, 12);
    expect(target.values.headYaw).toBeCloseTo(0.5, 12);
    m.apply(target, 0.1);
    expect(layer.entries.get("headYaw")!.weight).toBeCloseTo(0.75, 12);
    layer.set("headYaw", -1); // a new value applies at once; only the weight is smoothed
    m.apply(target, 0);
    expect(target.values.headYaw).toBeCloseTo(-0.75, 12);
  });

  test("released entries blend out, then disappear below 0.002", () => {
    const m = new ParamMixer();
    const layer = m.layer("face", 30, { fade: 0.1 });
    const target = store({ mouthOpen: 0 });
    layer.set("mouthOpen", 1);
    m.apply(target, 10);
    layer.release("mouthOpen");
    layer.release("absent");
    m.apply(target, 0.8); // 0.5^8 = 0.0039: still there and still blending
    expect(target.values.mouthOpen).toBeCloseTo(0.5 ** 8, 9);
    m.apply(target, 0.1); // 0.00195 < 0.002: removed, contributes nothing
    expect(layer.entries.has("mouthOpen")).toBe(false);
    expect(target.values.mouthOpen).toBe(0);
  });

  test("additive react layer: full weight at once, gone in the first apply after release", () => {
    const m = new ParamMixer();
    const { idle, input, react, expression } = avatarLayers(m);
    const target = store({ bodyBounce: 0 });
    idle.set("bodyBounce", 0.2);
    input.set("bodyBounce", 0.4);
    m.apply(target, 10);
    react.set("bodyBounce", 0.3);
    m.apply(target, 1 / 60);
    expect(target.values.bodyBounce).toBeCloseTo(0.7, 9); // adds on top of what idle and input made
    expression.set("bodyBounce", -1);
    m.apply(target, 10);
    expect(target.values.bodyBounce).toBeCloseTo(-1, 9); // and is itself overridden from above
    react.release("bodyBounce");
    m.apply(target, 1 / 60);
    expect(react.entries.size).toBe(0);
  });

  test("a higher layer wins in proportion to its weight", () => {
    const m = new ParamMixer();
    const { idle, expression } = avatarLayers(m);
    const target = store({ eyeOpenL: 1 });
    idle.set("eyeOpenL", 0.8);
    m.apply(target, 10);
    expression.set("eyeOpenL", 0.2);
    expression.entries.get("eyeOpenL")!.weight = 0.25;
    m.apply(target, 0);
    expect(target.values.eyeOpenL).toBeCloseTo(0.8 + (0.2 - 0.8) * 0.25, 12);
    m.apply(target, 100);
    expect(target.values.eyeOpenL).toBeCloseTo(0.2, 12);
  });

  test("into a rig: untouched params sit at their defaults, unknown ids are kept but skipped, values clamp", () => {
    const doc = RigSchema.validate(rigDoc());
    if (!doc.ok) throw new Error(doc.messages.join());
    const rig = new Rig(doc.value);
    const m = new ParamMixer();
    const { manual, idle } = avatarLayers(m);
    rig.setParam("armRot", 50); // written outside the mixer: overwritten on the next apply
    manual.set("breath", 7, 1);
    idle.set("eyeSmile", 1);
    m.apply(rig, 100);
    expect(rig.getParam("armRot")).toBe(0);
    expect(rig.getParam("breath")).toBe(1);
    expect(idle.entries.has("eyeSmile")).toBe(true);
    idle.set("eyeSmile", Number.NaN);
    expect(idle.entries.get("eyeSmile")!.value).toBe(1);
  });
});
