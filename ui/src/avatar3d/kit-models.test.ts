// The characters the designer kit writes, as the stage reads them: the built-in models and a design.
import { describe, expect, test } from "vitest";
import { Vector3 } from "three";
import { BUILTIN_MODELS, buildBuiltinModel } from "../design-build/builtin-models";
import { normalizeDesign } from "../design-build/design-model";
import { buildDesign, designExtras, nameDesign } from "../design-build/kit";
import type { Avatar3D } from "./avatar3d";
import { parseVaskExtras } from "./extras";
import { makeAvatar, run } from "./__fixtures__/stage";

// Building a whole model takes seconds on a loaded machine.
const BUILD_TIME = 60_000;
const KIT_PALETTE = ["fur", "cream", "paws", "outfit", "trim", "iris", "accent", "extra"];
const DESK_KEYS = ["desk", "propBase", "propKey", "propAccent"];

describe("kit models", () => {
  test.each(BUILTIN_MODELS.map((m) => [m.id, m] as const))("%s reports its parameters, expressions, palette and outfits", async (_id, model) => {
    const { avatar } = await makeAvatar(buildBuiltinModel(model));
    const state = avatar.state();
    expect(state.character).toEqual({ id: "test.model", name: model.name, author: "Vellora", version: "1.0.0" });
    expect(state.expressions.map((e) => e.id)).toEqual(["happy", "sad", "angry", "surprised", "shy", "nervous", "sleepy"]);
    expect(state.params).toHaveLength(45);
    expect(state.params.filter((p) => p.group === "Expressions").map((p) => p.id)).toEqual(
      expect.arrayContaining(["x.relaxed", "x.aa", "x.blink", "x.smile", "x.frown", "x.browUp", "x.browDown", "x.blush"]),
    );
    expect(state.palette.map((p) => p.key)).toEqual([...KIT_PALETTE, ...DESK_KEYS]);
    expect(state.palette[0]).toEqual({ key: "fur", label: "Fur", value: model.design.colors.fur, default: model.design.colors.fur });
    expect(state.slots.map((s) => [s.id, s.value])).toEqual([
      ["headwear", model.design.headwear],
      ["eyewear", "none"],
      ["neckwear", "none"],
    ]);
    expect(avatar.handLength).toBe(0.09);
    expect(avatar.desk.measures.gap).toBe(0.115);
    // Blinking blocked by "happy" and "relaxed" only above the threshold.
    expect(avatar.vrm.expressionManager?.getExpression("happy")?.overrideBlink).toBe("block");
  }, BUILD_TIME);

  test("a design shows with its own colours and outfit, its hair colour included, and types", async () => {
    const design = buildDesign(normalizeDesign({ name: "Pip", ears: "bunny", headwear: "crown", eyewear: "shades", colors: { fur: "#112233" } }), "My character");
    const { avatar } = await makeAvatar(design.bytes);
    const state = avatar.state();
    expect(state.character?.name).toBe("Pip");
    expect(state.palette.map((p) => p.key)).toEqual([...KIT_PALETTE, "hair", ...DESK_KEYS]);
    expect(state.palette[0].value).toBe("#112233");
    expect(state.slots.map((s) => s.value)).toEqual(["crown", "shades", "none"]);
    const visible = (name: string) => avatar.vrm.scene.getObjectByName(name)?.visible;
    expect([visible("Crown"), visible("Glasses"), visible("Lenses"), visible("Halo"), visible("Scarf")]).toEqual([true, true, true, false, false]);

    avatar.input({ t: "k", code: "KeyA", down: true });
    run(avatar, 0.5);
    const hand = avatar.vrm.humanoid.getNormalizedBoneNode("rightHand")!.getWorldPosition(new Vector3());
    const key = avatar.desk.measures.keys.find((k) => k.code === "KeyA")!;
    expect(Math.abs(hand.x - key.x)).toBeLessThan(0.03);
  }, BUILD_TIME);

  test("a design restyled in place shows what the same design loaded anew shows", async () => {
    const before = normalizeDesign({ name: "Pip", headwear: "crown" });
    const after = normalizeDesign({ name: "Bo", headwear: "halo", eyewear: "glasses", neckwear: "scarf", colors: { fur: "#224466", cream: "#fafafa", paws: "#102030", outfit: "#aa3300" } });
    const { avatar } = await makeAvatar(buildDesign(before, "My character").bytes);
    // What was set on the shown design goes: a preview wears the design's own colours and outfit.
    avatar.command({ type: "color", key: "trim", value: "#000000" });
    avatar.command({ type: "color", key: "desk", value: "#000000" });
    avatar.command({ type: "slot", slot: "neckwear", variant: "bell" });
    const named = nameDesign(after, "My character");
    avatar.restyle("test.model", named.name, parseVaskExtras(designExtras(named).vask));
    const { avatar: fresh } = await makeAvatar(buildDesign(after, "My character").bytes);

    expect(avatar.state()).toEqual(fresh.state());
    expect(avatar.look()).toEqual({ colors: {}, slots: {} });
    const colours = (a: Avatar3D) =>
      [...a.materials].map(([name, entries]) => [name, entries.map(({ material }) => {
        const m = material as unknown as Record<string, { getHexString?: () => string }>;
        return ["color", "shadeColorFactor", "outlineColorFactor"].map((k) => m[k]?.getHexString?.() ?? "-").join(" ");
      })]);
    expect(colours(avatar)).toEqual(colours(fresh));
    const shown = (a: Avatar3D) => ["Headphones", "Bow", "Crown", "Halo", "Glasses", "Lenses", "Scarf", "Collar"].map((n) => a.vrm.scene.getObjectByName(n)?.visible);
    expect(shown(avatar)).toEqual(shown(fresh));
    expect(avatar.desk.materials.desk.color.getHexString()).toBe(fresh.desk.materials.desk.color.getHexString());
  }, BUILD_TIME);
});
