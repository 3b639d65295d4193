import { describe, expect, test } from "vitest";
import { Mesh, type MeshStandardMaterial } from "three";
import { HandController } from "../stage/desk/hand-controller";
import { KeyboardLayout } from "../stage/desk/keyboard-layout";
import { shadeColor } from "../package/svg";
import { Desk3D } from "./desk3d";

const U = 0.5;
const Y = 1;
const G = 0.13;
const SHOW = { keyboard: true, mouse: true, flipRows: false };

function setup() {
  const desk = new Desk3D(U, Y, G);
  const hands = new HandController(desk.measures.sceneDef, { lift: 0 });
  const frame = (options = SHOW) => desk.update(hands.update(1 / 60), options);
  return { desk, hands, frame };
}

const indexOf = (code: string) => KeyboardLayout.keys.findIndex((k) => k.code === code);
const hex = (m: { color: { getHexString(): string } }) => `#${m.color.getHexString()}`;

describe("Desk3D", () => {
  test("measures follow the unit, the desk height and the gap", () => {
    const d = new Desk3D(U, Y, G).measures;
    const kw = 1.3 * U;
    const tw = kw + 0.07 * U + 0.56 * U;
    expect(d.width).toBeCloseTo(tw + 0.36 * U, 9);
    expect(d.keyboardRight).toBeCloseTo(-tw / 2 + kw, 9);
    expect(d.front).toBeCloseTo(G + 0.07 * U + 0.5 * U + 0.14 * U, 9);
    expect(d.keyTop).toBeCloseTo(Y + 0.065 * U, 9);
    expect([d.padY, d.padZ]).toEqual([Y + 0.34 * U, G + 0.07 * U + 0.3 * U]);
    expect(d.keys).toHaveLength(87);
    expect(d.sceneDef.hands.left.ik).toBe("L");
    expect(d.sceneDef.gamepad?.width).toBeCloseTo(1.25 * U, 9);
  });

  test("keys: placed at the first update, pressed ones sink and light, rows mirror with the facing", () => {
    const { desk, hands, frame } = setup();
    frame();
    const a = indexOf("KeyA");
    const rest = desk.keyBox(a);
    const d = desk.measures;
    expect(rest.size.y).toBeCloseTo(d.kh, 6);
    expect(rest.centre.y - rest.size.y / 2).toBeCloseTo(Y + 0.03 * U, 6);
    expect(`#${rest.colour.getHexString()}`).toBe("#f4f1ea");
    for (let i = 0; i < 87; i++) expect(desk.keyBox(i).size.x, KeyboardLayout.keys[i].code).toBeGreaterThan(0);

    hands.keyDown("KeyA");
    frame();
    const down = desk.keyBox(a);
    expect(down.size.y).toBeCloseTo(d.kh * 0.45, 6);
    expect(down.centre.y - down.size.y / 2).toBeCloseTo(Y + 0.03 * U, 6);
    expect(`#${down.colour.getHexString()}`).toBe("#ff7a59");
    const draws = desk.keyDraws;
    frame();
    frame();
    expect(desk.keyDraws).toBe(draws);
    hands.keyUp("KeyA");
    frame();
    expect(desk.keyBox(a).size.y).toBeCloseTo(d.kh, 6);

    // Escape's row lies at the back for the viewer and nearest the viewer for the character.
    const escape = indexOf("Escape");
    expect(desk.keyBox(escape).centre.z).toBeLessThan(desk.keyBox(indexOf("Space")).centre.z);
    frame({ ...SHOW, flipRows: true });
    expect(desk.keyBox(escape).centre.z).toBeGreaterThan(desk.keyBox(indexOf("Space")).centre.z);
  });

  test("an alias lights the key it is shown on; privacy modes light nothing", () => {
    const { desk, hands, frame } = setup();
    hands.keyDown("Numpad1");
    frame();
    expect(desk.keyBox(indexOf("Digit1")).size.y).toBeCloseTo(desk.measures.kh * 0.45, 6);
    const hidden = setup();
    hidden.hands.privacy = "zone";
    hidden.hands.keyDown("KeyA");
    hidden.frame();
    expect(hidden.desk.keyBox(indexOf("KeyA")).size.y).toBeCloseTo(desk.measures.kh, 6);
  });

  test("a gamepad button brings the gamepad and hides keyboard and mouse until the next key", () => {
    const { desk, hands, frame } = setup();
    frame();
    expect([desk.keyboard.visible, desk.mouse.visible, desk.gamepad.visible]).toEqual([true, true, false]);
    hands.gamepadButton("l3", true);
    hands.gamepadAxes(1, 0, 0, -1);
    frame();
    expect([desk.keyboard.visible, desk.mouse.visible, desk.gamepad.visible]).toEqual([false, false, true]);
    expect(desk.isLit("l3")).toBe(true);
    expect(desk.isLit("r3")).toBe(false);
    expect(desk.isLit("touchpad")).toBe(false);
    hands.gamepadButton("l3", false);
    frame();
    expect(desk.isLit("l3")).toBe(false);
    hands.keyDown("KeyA");
    frame();
    expect([desk.keyboard.visible, desk.mouse.visible, desk.gamepad.visible]).toEqual([true, true, false]);
    // The desk top, the apron and the pad stay whatever shows.
    expect(desk.group.children.filter((c) => c instanceof Mesh && c.visible)).toHaveLength(3);
  });

  test("the mouse follows the mouse point and can be hidden while the pad stays", () => {
    const { desk, hands, frame } = setup();
    hands.mouseMove(0.5, 0.5);
    hands.mouseMove(1, 1);
    hands.mouseButton("left", true);
    for (let i = 0; i < 60; i++) frame();
    const out = hands.update(0);
    expect(desk.mouse.position.x).toBeCloseTo(out.mouse.x, 9);
    expect(desk.mouse.position.z).toBeCloseTo(out.mouse.y, 9);
    const [left, right] = desk.mouse.children.slice(1) as Mesh[];
    expect([left.material, right.material]).toEqual([desk.materials.buttonDown, desk.materials.button]);
    frame({ ...SHOW, mouse: false });
    expect(desk.mouse.visible).toBe(false);
  });

  test("colours: the desk key darkens top and apron; missing keys take the defaults", () => {
    const desk = new Desk3D(U, Y, G);
    const m = desk.materials;
    expect([hex(m.desk), hex(m.apron), hex(m.pad), hex(m.mouse), hex(m.shell), hex(m.glow)]).toEqual([
      "#d9b48f", shadeColor("#d9b48f", -0.22), shadeColor("#3d4257", -0.25), shadeColor("#3d4257", 0.12), "#f4f1ea", "#ff7a59",
    ]);
    desk.setColors({ desk: "#000000", propAccent: "#00ff00", other: "#123456" });
    expect([hex(m.desk), hex(m.apron), hex(m.buttonDown)]).toEqual(["#000000", "#000000", "#00ff00"]);
    expect((m.base as MeshStandardMaterial).roughness).toBe(0.6);
  });
});
