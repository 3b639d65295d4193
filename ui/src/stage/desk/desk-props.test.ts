// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { DeskProps, growQuad } from "./desk-props";
import { highlightedKeys } from "./keyboard-layout";
import { HandController, type DeskScene, type Privacy } from "./hand-controller";
import { KeyboardLayout, type KeyRecord } from "./keyboard-layout";
import { seededRandom } from "../../common/math";

const SCENE: DeskScene = {
  keyboard: { quad: [[150, 606], [452, 606], [466, 716], [136, 716]], z: 34 },
  mouse: { quad: [[520, 612], [672, 612], [688, 716], [516, 716]], z: 35 },
  gamepad: { center: [400, 668], width: 190, z: 58 },
  hands: { left: { rest: [270, 670] }, right: { rest: [600, 665] }, keyOffset: [0, -26], mouseOffset: [0, -22] },
};
const COLOURS = { base: "#3d4257", key: "#f4f1ea", accent: "#ff7a59" };
const SHOW = { keyboard: true, mouse: true, flipRows: true };

/** Every code the capture can send, grouped by the hand that takes it. */
const CODES_BY_SIDE = (() => {
  const out: Record<"left" | "right", string[]> = { left: [], right: [] };
  const codes = [...KeyboardLayout.keys.map((k) => k.code), ...Object.keys(KeyboardLayout.aliases)];
  for (const code of codes) out[(KeyboardLayout.lookup(code) as KeyRecord).side].push(code);
  return out;
})();

type Step = { code: string; down: boolean; dt: number; mouse?: boolean };

/** A random session: overlapping presses, releases, occasional mouse clicks and pauses. */
function session(seed: number): Step[] {
  const r = seededRandom(seed);
  const held: string[] = [];
  const steps: Step[] = [];
  for (let i = 0; i < 120; i++) {
    const dt = [0, 0.016, 0.05, 0.3, 1.5][Math.floor(r() * 5)];
    if (held.length > 0 && r() < 0.45) {
      steps.push({ code: held.splice(Math.floor(r() * held.length), 1)[0], down: false, dt });
    } else {
      const side = r() < 0.5 ? "left" : "right";
      const pool = CODES_BY_SIDE[side];
      const code = pool[Math.floor(r() * pool.length)];
      if (held.includes(code)) continue;
      held.push(code);
      steps.push({ code, down: true, dt, mouse: r() < 0.1 });
    }
  }
  return steps;
}

/** The same session with every key swapped for another key of the same hand. */
function disguise(steps: Step[], seed: number): Step[] {
  const r = seededRandom(seed);
  const swap = new Map<string, string>();
  for (const side of ["left", "right"] as const) {
    const pool = CODES_BY_SIDE[side];
    const shuffled = [...pool].sort(() => r() - 0.5);
    pool.forEach((code, i) => swap.set(code, shuffled[i]));
  }
  return steps.map((s) => ({ ...s, code: swap.get(s.code) as string }));
}

function play(steps: Step[], privacy: Privacy) {
  const hc = new HandController(SCENE, { privacy, random: seededRandom(7) });
  const props = new DeskProps(SCENE, COLOURS);
  const trace: string[] = [];
  for (const s of steps) {
    if (s.mouse) hc.mouseButton("left", s.down);
    if (s.down) hc.keyDown(s.code);
    else hc.keyUp(s.code);
    const out = hc.update(s.dt);
    props.update(out, SHOW);
    trace.push(
      [out.left.x, out.left.y, out.right.x, out.right.y].map((n) => n.toFixed(6)).join(",") +
        `|${out.left.down}|${out.right.down}|${[...out.pressedKeys].join(",")}|${props.keyState}`,
    );
  }
  return trace;
}

describe("privacy", () => {
  test("zone and hidden hands and highlights are the same for different keys of the same hands", () => {
    for (let seed = 1; seed <= 20; seed++) {
      const a = session(seed);
      const b = disguise(a, seed + 1000);
      expect(b.map((s) => s.code)).not.toEqual(a.map((s) => s.code));
      for (const privacy of ["zone", "hidden"] as const) expect(play(b, privacy), `${privacy} session ${seed}`).toEqual(play(a, privacy));
      // Exact mode shows the keys, so the same comparison must tell the sessions apart.
      expect(play(b, "exact")).not.toEqual(play(a, "exact"));
    }
  }, 60_000); // sixty sessions played: seconds on a loaded machine
});

describe("DeskProps", () => {
  test("props sit at the scene's z and show as the options and device say", () => {
    const hc = new HandController(SCENE);
    const props = new DeskProps(SCENE, COLOURS);
    expect([props.keyboard.zIndex, props.mouse.zIndex, props.gamepad.zIndex]).toEqual([34, 35, 58]);
    props.update(hc.update(0.016), { keyboard: false, mouse: true, flipRows: false });
    expect([props.keyboard.visible, props.mouse.visible, props.gamepad.visible]).toEqual([false, true, false]);
    hc.gamepadButton("south", true);
    props.update(hc.update(0.016), SHOW);
    expect([props.keyboard.visible, props.mouse.visible, props.gamepad.visible]).toEqual([true, true, true]);
    const bare = new DeskProps({ hands: SCENE.hands }, COLOURS);
    bare.update(hc.update(0.016), SHOW);
    expect([bare.keyboard.visible, bare.mouse.visible, bare.gamepad.visible]).toEqual([false, false, false]);
  });

  test("the key layer is drawn only when the pressed set or the facing changes", () => {
    const hc = new HandController(SCENE);
    const props = new DeskProps(SCENE, COLOURS);
    const frame = (show = SHOW) => props.update(hc.update(0.016), show);
    frame();
    frame();
    expect(props.keyDraws).toBe(1);
    expect(props.keyState).toBe("true|");
    hc.keyDown("KeyS");
    hc.keyDown("KeyA");
    frame();
    frame();
    expect(props.keyState).toBe("true|KeyA,KeyS");
    frame({ ...SHOW, flipRows: false });
    expect(props.keyDraws).toBe(3);
    props.setColors({ ...COLOURS, accent: "#00ff00" });
    frame({ ...SHOW, flipRows: false });
    expect(props.keyDraws).toBe(4);
  });

  test("aliases light the key they are shown on", () => {
    expect([...highlightedKeys(new Set(["NumpadEnter", "F15", "KeyA", "F20"]))]).toEqual(["Enter", "Pause", "KeyA"]);
  });

  test("growing a quad moves each corner away from the centre", () => {
    const grown = growQuad([[0, 0], [10, 0], [10, 10], [0, 10]], Math.SQRT2);
    const expected = [-1, -1, 11, -1, 11, 11, -1, 11];
    grown.forEach((n, i) => expect(n).toBeCloseTo(expected[i], 12));
  });
});
