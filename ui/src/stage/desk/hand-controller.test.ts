import { describe, expect, test } from "vitest";
import { HandController, type DeskScene, type HandControllerOptions } from "./hand-controller";
import { KeyboardLayout, quadPoint } from "./keyboard-layout";

// The desk of the built-in fox: keyboard and mouse side by side, a gamepad in front.
const SCENE: DeskScene = {
  keyboard: { quad: [[150, 606], [452, 606], [466, 716], [136, 716]], z: 34 },
  mouse: { quad: [[520, 612], [672, 612], [688, 716], [516, 716]], z: 34 },
  gamepad: { center: [400, 668], width: 190, z: 58 },
  hands: { left: { rest: [270, 670] }, right: { rest: [600, 665] }, keyOffset: [0, -26], mouseOffset: [0, -22] },
};
const NO_MOUSE: DeskScene = { ...SCENE, mouse: undefined };
const BARE: DeskScene = { hands: SCENE.hands };

function make(options: HandControllerOptions = {}, scene: DeskScene = SCENE) {
  return new HandController(scene, { random: () => 0.5, ...options });
}

/** Runs frames of 1/60 s; the hands settle well within 0.3 s. */
function run(hc: HandController, seconds: number) {
  let out = hc.update(0);
  for (let t = 0; t < seconds - 1e-9; t += 1 / 60) out = hc.update(1 / 60);
  return out;
}

function keyPoint(code: string, flip = false): [number, number] {
  const k = KeyboardLayout.lookup(code)!;
  const n = k.v + k.h / 2;
  const [x, y] = quadPoint(SCENE.keyboard!.quad, k.u + k.w / 2, flip ? 1 - n : n);
  return [x, y - 26];
}

function mouseHome(u = 0.5, v = 0.5): [number, number] {
  const [x, y] = quadPoint(SCENE.mouse!.quad, 0.2 + 0.6 * u, 0.25 + 0.5 * v);
  return [x, y - 22];
}

function expectAt(p: { x: number; y: number }, at: readonly [number, number], label = "") {
  expect(p.x, label).toBeCloseTo(at[0], 1);
  expect(p.y, label).toBeCloseTo(at[1], 1);
}

describe("which hand takes which key", () => {
  test.each([
    // privacy, code, hand, where it goes, highlighted codes
    ["exact", "KeyA", "left", keyPoint("KeyA"), ["KeyA"]],
    ["exact", "KeyJ", "right", keyPoint("KeyJ"), ["KeyJ"]],
    ["exact", "Space", "left", keyPoint("Space"), ["Space"]],
    ["exact", "ArrowUp", "right", keyPoint("ArrowUp"), ["ArrowUp"]],
    ["exact", "NumpadEnter", "right", keyPoint("Enter"), ["NumpadEnter"]],
    ["exact", "NumLock", "right", keyPoint("Pause"), ["NumLock"]],
    ["exact", "F15", "right", keyPoint("Pause"), ["F15"]],
    // random() = 0.5 picks index 10 of the left pool (KeyA) and 8 of the right one (KeyO)
    ["zone", "KeyQ", "left", keyPoint("KeyA"), []],
    ["zone", "Enter", "right", keyPoint("KeyO"), []],
    ["hidden", "KeyQ", "left", keyPoint("KeyD"), []],
    ["hidden", "Enter", "right", keyPoint("KeyK"), []],
  ] as const)("%s: %s goes to the %s hand", (privacy, code, side, at, lit) => {
    const hc = make({ privacy }, NO_MOUSE);
    hc.keyDown(code);
    const out = run(hc, 0.4);
    expectAt(out[side], at);
    expect(out[side].down).toBe(true);
    expect([...out.pressedKeys]).toEqual(lit);
    const other = side === "left" ? "right" : "left";
    const home = keyPoint(other === "left" ? "KeyD" : "KeyK");
    expectAt(out[other], [home[0], home[1] - 9]); // hovering over its home key
  });

  test("zone mode with random() near 1 takes the last pool entry", () => {
    const hc = make({ privacy: "zone", random: () => 0.999 }, NO_MOUSE);
    hc.keyDown("KeyJ");
    expectAt(run(hc, 0.4).right, keyPoint("KeyM"));
  });

  test("unmapped codes and key repeat change nothing", () => {
    const hc = make({}, NO_MOUSE);
    hc.gamepadButton("south", true);
    hc.gamepadButton("south", false);
    hc.keyDown("F20");
    expect(run(hc, 0.1).device).toBe("gamepad");
    hc.keyDown("KeyA");
    hc.keyDown("KeyS");
    hc.keyDown("KeyA"); // repeat: KeyA stays behind KeyS
    let out = run(hc, 0.4);
    expect(out.device).toBe("desk");
    expectAt(out.left, keyPoint("KeyS"));
    hc.keyUp("KeyS");
    out = run(hc, 0.4);
    expectAt(out.left, keyPoint("KeyA")); // back to the key still held
    expect(out.left.down).toBe(true);
    hc.keyUp("KeyA");
    out = run(hc, 0.5);
    expect(out.left.down).toBe(false);
    expectAt({ x: out.left.x, y: out.left.y + 9 }, keyPoint("KeyA")); // lingers, lifted
    out = run(hc, 1.0);
    expectAt({ x: out.left.x, y: out.left.y + 9 }, keyPoint("KeyD")); // home after 1.2 s
  });

  test("a tap of 0.02 s keeps the hand down until 0.07 s after the press", () => {
    const hc = make({}, NO_MOUSE);
    hc.keyDown("KeyF");
    hc.update(0.02);
    hc.keyUp("KeyF");
    expect(hc.update(0.04).left.down).toBe(true); // 0.06 s
    expect(hc.update(0.02).left.down).toBe(false); // 0.08 s
  });

  test("hidden mode: the hands stay home through many presses yet dip on each", () => {
    const hc = make({ privacy: "hidden" }, NO_MOUSE);
    let lowest = -Infinity;
    for (const code of ["KeyQ", "KeyP", "Space", "ArrowLeft", "Digit1", "Backspace"]) {
      hc.keyDown(code);
      const out = run(hc, 0.15);
      lowest = Math.max(lowest, out.left.y, out.right.y);
      expect(out.left.x).toBeCloseTo(keyPoint("KeyD")[0], 0);
      expect(out.right.x).toBeCloseTo(keyPoint("KeyK")[0], 0);
      hc.keyUp(code);
      const up = run(hc, 0.3);
      expect(Math.min(up.left.y, up.right.y)).toBeLessThan(keyPoint("KeyD")[1] - 8); // lifted again
    }
    expect(lowest).toBeGreaterThan(keyPoint("KeyD")[1] - 1); // pressed down onto the home keys
  });

  // Keys typed while another program holds the keyboard arrive without a name.
  test.each(["exact", "zone"] as const)("%s mode: withheld keys show as hidden mode shows keys, on alternate hands", (privacy) => {
    const hc = make({ privacy }, NO_MOUSE);
    hc.keyDown("KeyQ"); // pressed before the grab: shown as usual
    let out = run(hc, 0.3);
    const q = privacy === "exact" ? keyPoint("KeyQ") : keyPoint("KeyA");
    expectAt(out.left, q);
    for (const hand of ["left", "right", "left"] as const) {
      hc.keyDown("");
      out = run(hc, 0.3);
      const home = keyPoint(hand === "left" ? "KeyD" : "KeyK");
      expectAt(out[hand], home, `${hand} dips at home`);
      expect(out[hand].down).toBe(true);
    }
    expect([...out.pressedKeys]).toEqual(privacy === "exact" ? ["KeyQ"] : []);
    for (let i = 0; i < 3; ++i) hc.keyUp("");
    hc.keyUp(""); // more releases than presses: nothing
    hc.keyUp("KeyQ");
    out = run(hc, 0.2);
    expect(out.left.down).toBe(false);
    expect(out.right.down).toBe(false);
    expect([...out.pressedKeys]).toEqual([]);
    out = run(hc, 1.3);
    expectAt({ x: out.left.x, y: out.left.y + 9 }, keyPoint("KeyD"));
  });

  test("rows flip under keyboardFacing character: Escape near the bottom-left corner", () => {
    const quad = SCENE.keyboard!.quad;
    for (const [flip, corner] of [[true, quad[3]], [false, quad[0]]] as const) {
      const hc = make({ flipRows: flip }, NO_MOUSE);
      hc.keyDown("Escape");
      const out = run(hc, 0.4);
      expect(Math.hypot(out.left.x - corner[0], out.left.y + 26 - corner[1])).toBeLessThan(20);
    }
  });
});

describe("the right hand and the mouse", () => {
  test("while a mouse button is held, right-side keys go to the left hand", () => {
    const hc = make();
    hc.mouseButton("left", true);
    hc.keyDown("KeyL");
    const out = run(hc, 0.4);
    expectAt(out.left, keyPoint("KeyL"));
    expectAt(out.right, mouseHome()); // still on the mouse, pressing
    expect(out.right.down).toBe(true);
    expect(out.mouse.left).toBe(true);
    hc.mouseButton("left", false);
    hc.keyUp("KeyL"); // released by the hand that took it
    expect(run(hc, 0.2).left.down).toBe(false);
  });

  test("returns to the mouse 1.2 s after its last key, or at once on mouse motion; ignores left keys", () => {
    const hc = make();
    hc.mouseMove(0.5, 0.5);
    hc.keyDown("KeyA");
    expectAt(run(hc, 0.4).right, [mouseHome()[0], mouseHome()[1] - 9]);
    hc.keyUp("KeyA");
    hc.keyDown("KeyJ");
    hc.keyUp("KeyJ");
    let out = run(hc, 1.0);
    expect(out.right.x).toBeCloseTo(keyPoint("KeyJ")[0], 0);
    out = run(hc, 0.5); // 1.5 s after the press
    expect(out.right.x).toBeCloseTo(mouseHome()[0], 0);

    hc.keyDown("KeyJ");
    hc.keyUp("KeyJ");
    out = run(hc, 0.3);
    expect(out.right.x).toBeCloseTo(keyPoint("KeyJ")[0], 0);
    hc.mouseMove(0.9, 0.1);
    out = run(hc, 0.4);
    expectAt(out.right, [mouseHome(0.9, 0.1)[0], mouseHome(0.9, 0.1)[1] - 9]);
    expectAt(out.mouse, [mouseHome(0.9, 0.1)[0], mouseHome(0.9, 0.1)[1] + 22]);
  });

  test("relative motion: the first event only records, a pinned pointer moves by dx / 900 and drifts back", () => {
    const hc = make();
    hc.mouseMove(0.5, 0.5, 400, 0);
    expect(run(hc, 0.3).mouse.x).toBeCloseTo(mouseHome()[0], 3);
    hc.mouseMove(0.5, 0.5, 90, 0); // same place: +0.1
    const out = hc.update(0);
    const after = run(hc, 0.3);
    expect(after.mouse.x).toBeGreaterThan(mouseHome()[0] + 5);
    // Drift toward the centre with half-life 0.6 s: after 0.6 s the offset has halved.
    const expected = quadPoint(SCENE.mouse!.quad, 0.2 + 0.6 * (0.5 + 0.1 * Math.pow(0.5, 0.9 / 0.6)), 0.5)[0];
    expect(run(hc, 0.6).mouse.x).toBeCloseTo(expected, 0);
    expect(out.device).toBe("desk");
    hc.mouseMove(NaN, 0.5, 1, 1); // ignored
    expect(Number.isFinite(run(hc, 0.1).mouse.x)).toBe(true);
  });
});

describe("gamepad", () => {
  test.each([
    ["a stick at length 0.32 switches", SCENE, [0.25, 0.2, 0, 0], "gamepad"],
    ["a stick at length 0.28 does not", SCENE, [0.2, 0.2, 0, 0], "desk"],
    ["the right stick switches too", SCENE, [0, 0, 0, -0.9], "gamepad"],
    ["a scene without a gamepad never switches", { ...SCENE, gamepad: undefined }, [1, 1, 1, 1], "desk"],
  ] as const)("%s", (_label, scene, axes, device) => {
    const hc = make({}, scene);
    hc.gamepadAxes(axes[0], axes[1], axes[2], axes[3]);
    expect(run(hc, 0.1).device).toBe(device);
  });

  test("holds the pad, presses with buttons; keys and clicks switch back, motion and reset do not", () => {
    const hc = make();
    hc.gamepadButton("south", true);
    hc.gamepadAxes(1, 0, 0, -1);
    let out = run(hc, 0.4);
    expect(out.device).toBe("gamepad");
    expectAt(out.left, [400 - 57 + 5.7, 668]);
    expectAt(out.right, [400 + 57, 668 - 5.7]);
    expect(out.left.down && out.right.down).toBe(true);
    hc.gamepadButton("south", false);
    hc.releaseAll();
    out = run(hc, 0.3);
    expect(out.device).toBe("gamepad");
    expect(out.left.down).toBe(false);
    hc.mouseMove(0.1, 0.1);
    hc.mouseMove(0.2, 0.2);
    expect(run(hc, 0.1).device).toBe("gamepad");
    hc.mouseButton("right", true);
    expect(run(hc, 0.1).device).toBe("desk");
    hc.gamepadButton("north", false); // a release switches as well
    expect(run(hc, 0.1).device).toBe("gamepad");
    hc.keyDown("KeyA");
    expect(run(hc, 0.1).device).toBe("desk");
  });
});

test("a bare scene keeps the hands at their rest points", () => {
  const hc = make({}, BARE);
  hc.keyDown("KeyA");
  hc.keyDown("KeyL");
  const out = run(hc, 0.4);
  expectAt(out.left, [270, 670]);
  expectAt(out.right, [600, 665]);
  expectAt(out.mouse, [600, 665]);
});
