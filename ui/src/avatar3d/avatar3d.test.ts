import { beforeAll, describe, expect, test, vi } from "vitest";
import { Color, Vector3, type DirectionalLight, type Mesh, type Object3D } from "three";
import { shadeColor } from "../package/svg";
import type { Avatar3D } from "./avatar3d";
import { writeVrm, type FixtureOptions } from "./__fixtures__/vrm-writer";
import { makeAvatar, run } from "./__fixtures__/stage";
import { normalizeConfig } from "../bridge";
import { buildAvatar3D, parseAvatar3D, UNREADABLE } from "./load";

const EXTRAS = {
  palette: {
    fur: { label: "Fur", default: "#f08a3c" },
    paws: { label: "Paws", default: "#5b3a2e" },
    ghost: { label: "No material", default: "#123456" },
  },
  derived: { nose: { from: "paws", shade: -0.35 } },
  slots: [
    {
      id: "eyewear",
      label: "Glasses",
      default: "none",
      variants: [
        { id: "none", label: "None", nodes: [] },
        { id: "glasses", label: "Glasses", nodes: ["Glasses"] },
        { id: "shades", label: "Sunglasses", nodes: ["Glasses", "Lenses"] },
      ],
    },
  ],
  props: { propKey: "#eeeeee" },
};

const MODEL: FixtureOptions = {
  expressions: ["happy", "blink", "blinkLeft", "blinkRight", "sad", "relaxed", "aa"],
  blockBlink: ["happy", "relaxed"],
  vask: EXTRAS,
  materials: [
    { name: "fur", color: [0.8, 0.4, 0.1], shade: [0.4, 0.2, 0.05], outline: true },
    { name: "paws", color: [0.2, 0.1, 0.1], outline: false },
    { name: "nose", color: [0.1, 0.1, 0.1] },
    { name: "lens", color: [0.1, 0.1, 0.1] },
  ],
  nodes: [
    { name: "Glasses", material: "paws" },
    { name: "Lenses", material: "lens" },
    { name: "Nose", material: "nose" },
  ],
};

const world = (a: Avatar3D, bone: string) => a.vrm.humanoid.getNormalizedBoneNode(bone as "head")!.getWorldPosition(new Vector3());
/** The hand of the viewer's left or right side (the model's right or left hand). */
const hand = (a: Avatar3D, side: "left" | "right") => world(a, side === "left" ? "rightHand" : "leftHand");
const shoulderY = (a: Avatar3D) => world(a, "leftUpperArm").y;
const onDesk = (a: Avatar3D, side: "left" | "right") => Math.abs(hand(a, side).y - a.desk.measures.keyTop) < a.handLength;
const raised = (a: Avatar3D, side: "left" | "right") => hand(a, side).y > shoulderY(a);
const hex = (c: Color) => `#${c.getHexString()}`;
/** The light that casts the desk's shadows, as the scene holds it. */
const lightOf = (a: Avatar3D) => a.scene.children.find((node) => (node as DirectionalLight).isDirectionalLight) as DirectionalLight | undefined;

let bytes: Uint8Array;
beforeAll(() => {
  bytes = writeVrm(MODEL);
});

describe("Avatar3D", () => {
  test("wave lifts the viewer's right arm and swings it; cheer lifts both; both return to the desk", async () => {
    const { avatar } = await makeAvatar(bytes);
    run(avatar, 0.5);
    expect([onDesk(avatar, "left"), onDesk(avatar, "right")]).toEqual([true, true]);
    const timeline: [string, number, string][] = [
      ["wave", 0.35, "desk raised"],
      ["wave", 0.5, "desk raised"],
      ["wave", 1.4, "desk raised"],
      ["wave", 1.85, "desk desk"],
      ["cheer", 0.4, "raised raised"],
      ["cheer", 1.2, "raised raised"],
      ["cheer", 1.65, "desk desk"],
    ];
    let motion = "";
    let clock = 0;
    for (const [id, at, expected] of timeline) {
      if (id !== motion) {
        avatar.command({ type: "motion", id });
        motion = id;
        clock = 0;
      }
      run(avatar, at - clock);
      clock = at;
      const pose = (["left", "right"] as const).map((s) => (raised(avatar, s) ? "raised" : onDesk(avatar, s) ? "desk" : "between")).join(" ");
      expect(pose, `${id} at ${at}s`).toBe(expected);
    }
  });

  test("a wave swings toward +x for positive wave values; raise shows only while a motion frees the arm", async () => {
    const { avatar } = await makeAvatar(bytes);
    avatar.command({ type: "motion", id: "wave" });
    run(avatar, 0.5); // armWaveR 1
    const out = hand(avatar, "right").x;
    run(avatar, 0.2); // armWaveR -0.6
    expect(hand(avatar, "right").x).toBeLessThan(out - 0.02);

    const { avatar: still } = await makeAvatar(bytes);
    still.command({ type: "param", id: "armRaiseL", value: 1 });
    run(still, 1);
    expect(onDesk(still, "left")).toBe(true);
  });

  test("on the gamepad both hands hold it at its height and depth, fingers turned inward", async () => {
    const { avatar } = await makeAvatar(bytes);
    avatar.input({ t: "gb", name: "south", down: true });
    run(avatar, 1);
    const d = avatar.desk.measures;
    const U = avatar.unit;
    for (const side of ["left", "right"] as const) {
      const h = hand(avatar, side);
      const sign = side === "left" ? -1 : 1;
      expect(Math.abs(h.y - (d.padY + 0.02 * U)), side).toBeLessThan(avatar.handLength);
      expect(Math.abs(h.z - (d.padZ - 0.1 * U)), side).toBeLessThan(avatar.handLength);
      expect(Math.sign(h.x), side).toBe(sign);
      const finger = world(avatar, side === "left" ? "rightMiddleProximal" : "leftMiddleProximal").sub(h);
      expect(Math.sign(finger.x), `${side} fingers`).toBe(-sign);
    }
    expect(avatar.desk.gamepad.visible).toBe(true);
  });

  test("webcam hands: by picture position, beside the face, then back to the desk after 0.5 s", async () => {
    const { avatar } = await makeAvatar(bytes);
    run(avatar, 0.3);
    const head = world(avatar, "head");
    avatar.track({ source: "hands", active: true, hands: { left: { u: 0.1, v: 0.2 }, right: { u: 0.9, v: 0.2, rx: 0.5, ry: 0 } } });
    run(avatar, 0.45);
    const left = hand(avatar, "left");
    const right = hand(avatar, "right");
    expect(left.x).toBeLessThan(world(avatar, "rightUpperArm").x);
    expect(left.y).toBeGreaterThan(shoulderY(avatar));
    // rx 0.5 puts the hand half a face width to the viewer's right of the head, at eye height.
    expect(right.x).toBeGreaterThan(head.x);
    expect(right.y).toBeGreaterThan(shoulderY(avatar));
    run(avatar, 0.6);
    expect([onDesk(avatar, "left"), onDesk(avatar, "right")]).toEqual([true, true]);
  });

  test("expression weights reach the model; a tiny tracked smile no longer stops blinking", async () => {
    const { avatar } = await makeAvatar(bytes);
    avatar.command({ type: "param", id: "x.happy", value: 1 });
    avatar.track({ source: "face", active: true, params: { eyeSmile: 0 } });
    run(avatar, 1);
    expect(avatar.vrm.expressionManager!.getValue("happy")).toBeCloseTo(1, 2);
    avatar.command({ type: "param", id: "x.happy", value: null });

    // What the model draws: the face's blink morph after the model's own blink override.
    const face = avatar.vrm.scene.getObjectByName("Face") as Mesh;
    const blinkMorph = face.morphTargetDictionary!.blinkLeft;
    const widestBlinkWhileSmiling = (eyeSmile: number) => {
      let widest = 0;
      for (let i = 0; i < 60 * 8; i++) {
        if (i % 20 === 0) avatar.track({ source: "face", active: true, params: { eyeSmile } });
        avatar.update(1 / 60);
        widest = Math.max(widest, face.morphTargetInfluences![blinkMorph]);
      }
      return widest;
    };
    expect(widestBlinkWhileSmiling(0.03)).toBeGreaterThan(0.9);
    expect(avatar.weights.get("happy")).toBe(0);
    // Above the threshold the smile shows and blinking stops, as the model asks.
    expect(widestBlinkWhileSmiling(0.5)).toBe(0);
    expect(avatar.weights.get("happy")).toBeGreaterThan(0.4);
    avatar.command({ type: "expression", id: "sleepy" });
    run(avatar, 1);
    expect(avatar.weights.get("relaxed")).toBeCloseTo(0.6, 2);
    expect(avatar.state().expression).toBe("sleepy");
  });

  test("colours recolour materials, their outlines and derived ones, and the desk", async () => {
    const { avatar } = await makeAvatar(bytes);
    const state = avatar.state();
    expect(state.palette.map((p) => p.key)).toEqual(["fur", "paws", "desk", "propBase", "propKey", "propAccent"]);
    expect(state.palette.find((p) => p.key === "propKey")).toEqual({ key: "propKey", label: "Keys", value: "#eeeeee", default: "#eeeeee" });
    expect(state.palette.find((p) => p.key === "propAccent")?.label).toBe("Pressed keys");

    const cases: [Record<string, unknown>, string | null][] = [
      [{ key: "fur", value: "#3366CC" }, null],
      [{ key: "paws", value: "#102030" }, null],
      [{ key: "desk", value: "#000000" }, null],
      [{ key: "ghost", value: "#000000" }, 'Unknown colour "ghost".'],
      [{ key: "fur", value: "3366cc" }, "Colours must look like #rrggbb."],
      [{ key: "nose", value: "#ffffff" }, 'Unknown colour "nose".'],
    ];
    for (const [cmd, error] of cases) expect(avatar.command({ type: "color", ...cmd }), JSON.stringify(cmd)).toBe(error);

    const fur = avatar.materials.get("fur")!;
    expect(new Set(fur.map((e) => e.material.name))).toEqual(new Set(["fur", "fur (Outline)"]));
    for (const { material } of fur) {
      const m = material as unknown as { color: Color; shadeColorFactor: Color; outlineColorFactor: Color };
      expect(hex(m.color)).toBe("#3366cc");
      expect(hex(m.shadeColorFactor)).toBe(shadeColor("#3366CC", -0.26));
      expect(hex(m.outlineColorFactor)).toBe(shadeColor("#3366CC", -0.62));
    }
    const paws = avatar.materials.get("paws")![0];
    expect(paws.flat).toBe(true);
    expect(hex((paws.material as unknown as { shadeColorFactor: Color }).shadeColorFactor)).toBe("#102030");
    expect(hex(avatar.materials.get("nose")![0].material.color)).toBe(shadeColor("#102030", -0.35));
    expect(hex(avatar.desk.materials.desk.color)).toBe("#000000");
    expect(hex(avatar.desk.materials.apron.color)).toBe("#000000");
    expect(avatar.look()).toEqual({ colors: { fur: "#3366CC", paws: "#102030", desk: "#000000" }, slots: {} });
    expect(avatar.command({ type: "color", key: "fur", value: null })).toBeNull();
    expect(avatar.look().colors.fur).toBeUndefined();
  });

  test("outfit slots show the chosen variant's nodes, even when variants share a node", async () => {
    const { avatar } = await makeAvatar(bytes);
    const shown = () => ["Glasses", "Lenses"].map((n) => (avatar.vrm.scene.getObjectByName(n) as Object3D).visible);
    expect(shown()).toEqual([false, false]);
    const cases: [string, string, string | null, boolean[]][] = [
      ["eyewear", "shades", null, [true, true]],
      ["eyewear", "glasses", null, [true, false]],
      ["eyewear", "nope", 'Unknown slot or variant "eyewear/nope".', [true, false]],
      ["hat", "none", 'Unknown slot or variant "hat/none".', [true, false]],
      ["eyewear", "none", null, [false, false]],
      ["eyewear", "shades", null, [true, true]],
    ];
    for (const [slot, variant, error, visible] of cases) {
      expect(avatar.command({ type: "slot", slot, variant })).toBe(error);
      expect(shown(), `${slot}/${variant}`).toEqual(visible);
    }
    expect(avatar.state().slots).toEqual([
      { id: "eyewear", label: "Glasses", value: "shades", variants: [{ id: "none", label: "None" }, { id: "glasses", label: "Glasses" }, { id: "shades", label: "Sunglasses" }] },
    ]);
    expect(avatar.look().slots).toEqual({ eyewear: "shades" });
  });

  test("a saved look is worn at load; a variant the slot lacks wears the default", async () => {
    const { avatar } = await makeAvatar(bytes, {}, { colors: { fur: "#010203", ghost: "#ffffff", paws: "bad" }, slots: { eyewear: "shades" } });
    expect(avatar.look()).toEqual({ colors: { fur: "#010203" }, slots: { eyewear: "shades" } });
    const { avatar: other } = await makeAvatar(bytes, {}, { colors: {}, slots: { eyewear: "monocle" } });
    expect(other.state().slots[0].value).toBe("none");
    expect((other.vrm.scene.getObjectByName("Glasses") as Mesh).visible).toBe(false);
  });

  test("layout: size, pixel ratio, mirrored canvas, a valid camera at 0 × 0", async () => {
    const { avatar, renderer, appended } = await makeAvatar(bytes, { flip: true });
    expect(appended).toEqual([renderer.domElement]);
    expect(renderer.canvas.dataset.stage).toBe("3d");
    avatar.layout(0, 0, 2);
    expect(renderer.calls.slice(-2)).toEqual(["ratio 2", "size 1x1"]);
    expect(avatar.camera.aspect).toBe(1);
    expect(renderer.canvas.style.transform).toBe("scaleX(-1)");
    expect(avatar.camera.projectionMatrix.elements.every(Number.isFinite)).toBe(true);
    // The frame box's bottom edge lies just inside the picture.
    avatar.layout(460, 460, 1);
    const bottom = new Vector3(0, avatar.frameBox.bottom, 0.45 * avatar.frameBox.depth).project(avatar.camera);
    expect(bottom.y).toBeGreaterThan(-1);
    expect(bottom.y).toBeLessThan(-0.8);
    avatar.setConfig({ ...(await import("../bridge")).normalizeConfig({ flip: false }) });
    avatar.layout(460, 460, 1);
    expect(renderer.canvas.style.transform).toBe("none");
  });

  test("hand length and desk gap come from the extras only within their ranges", async () => {
    const cases: [unknown, number | null, number | null][] = [
      [{ handLength: 0.09, deskGap: 0.115 }, 0.09, 0.115],
      [{ handLength: 5, deskGap: -1 }, null, null],
      [{ handLength: "0.2", deskGap: 2.5 }, null, null],
    ];
    for (const [vask, length, gap] of cases) {
      const { avatar } = await makeAvatar(writeVrm({ vask }));
      // Without a usable hand length: 2.1 × the right hand's distance to its middle finger (0.08).
      expect(avatar.handLength).toBeCloseTo(length ?? 2.1 * 0.08, 5);
      expect(avatar.desk.measures.gap).toBeCloseTo(gap ?? 0.26 * avatar.unit, 5);
    }
    const { avatar } = await makeAvatar(writeVrm({ fingers: false }));
    expect(avatar.handLength).toBeCloseTo(0.6 * avatar.arms.left.b, 5);
  });

  test("a character built in place of another takes over its renderer and light and, when it fits, its desk", async () => {
    const settings = normalizeConfig({});
    const container = { appendChild: () => undefined };
    const { avatar: first, renderer } = await makeAvatar(bytes);
    const createRenderer = () => {
      throw new Error("no new renderer");
    };
    // The light's shadow map lives in the renderer: a light of its own for every new model would
    // leave one more map there each time.
    const light = lightOf(first)!;
    const freed = vi.spyOn(light, "dispose");
    const second = buildAvatar3D(await parseAvatar3D(bytes), "second", settings, null, container, { loan: first.lend(), createRenderer });
    expect(second.desk).toBe(first.desk);
    expect([lightOf(second), lightOf(first)]).toEqual([light, undefined]);
    second.render();
    first.dispose();
    expect([renderer.calls.includes("dispose"), renderer.canvas.removed, freed.mock.calls.length]).toEqual([false, false, 0]);
    expect(second.scene.children).toContain(second.desk.group);

    // A desk of other measures is not taken: the one lent is freed with the character that lent it.
    const wider = buildAvatar3D(await parseAvatar3D(writeVrm({ ...MODEL, vask: { ...EXTRAS, deskGap: 0.3 } })), "wider", settings, null, container, {
      loan: second.lend(),
      createRenderer,
    });
    expect(wider.desk).not.toBe(second.desk);
    expect(lightOf(wider)).toBe(light);
    expect(light.target.position.y).toBeCloseTo(wider.desk.measures.top, 5);
    second.dispose();
    expect(freed).not.toHaveBeenCalled();
    wider.dispose();
    expect(freed).toHaveBeenCalledOnce();
    expect(renderer.calls.slice(-2)).toEqual(["dispose", "lose context"]);
    expect(renderer.canvas.removed).toBe(true);
  });

  test("a character that cannot be built gives back what it was lent", async () => {
    const settings = normalizeConfig({});
    const { avatar: first, renderer } = await makeAvatar(bytes);
    const parsed = await parseAvatar3D(bytes);
    // Stands higher, so that it places the light elsewhere, and fails after the desk and the light
    // have been taken into the new scene.
    parsed.vrm.scene.position.y += 0.5;
    Object.defineProperty(parsed.vrm, "expressionManager", {
      get() {
        throw new Error("broken model");
      },
    });
    const light = lightOf(first)!;
    const placed = [light.position.clone(), light.target.position.clone(), light.shadow.camera.top];
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => buildAvatar3D(parsed, "broken", settings, null, { appendChild: () => undefined }, { loan: first.lend() })).toThrow(UNREADABLE);
    expect(logged).toHaveBeenCalledWith("the model could not be built:", new Error("broken model"));
    logged.mockRestore();
    expect(first.scene.children).toContain(first.desk.group);
    expect(lightOf(first)).toBe(light);
    expect([light.position, light.target.position, light.shadow.camera.top]).toEqual(placed);
    first.dispose();
    expect(renderer.calls.slice(-2)).toEqual(["dispose", "lose context"]);
  });

  test("dispose frees the model, loses the context and removes the canvas", async () => {
    const { avatar, renderer } = await makeAvatar(bytes);
    avatar.dispose();
    expect(renderer.calls.slice(-2)).toEqual(["dispose", "lose context"]);
    expect(renderer.canvas.removed).toBe(true);
  });
});
