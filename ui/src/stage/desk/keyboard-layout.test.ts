import { describe, expect, test } from "vitest";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { KeyboardLayout, quadPoint, type Quad } from "./keyboard-layout";

const MAP_ORDER =
  "Escape F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 Backquote Digit1 Digit2 Digit3 Digit4 Digit5 Digit6 Digit7 Digit8 Digit9 Digit0 Minus Equal Backspace Tab KeyQ KeyW KeyE KeyR KeyT KeyY KeyU KeyI KeyO KeyP BracketLeft BracketRight Backslash CapsLock KeyA KeyS KeyD KeyF KeyG KeyH KeyJ KeyK KeyL Semicolon Quote Enter ShiftLeft KeyZ KeyX KeyC KeyV KeyB KeyN KeyM Comma Period Slash ShiftRight ControlLeft MetaLeft AltLeft Space AltRight MetaRight ContextMenu ControlRight PrintScreen ScrollLock Pause Insert Home PageUp Delete End PageDown ArrowUp ArrowLeft ArrowDown ArrowRight".split(" ");
const LEFT_HAND =
  "Escape F1 F2 F3 F4 F5 Backquote Digit1 Digit2 Digit3 Digit4 Digit5 Tab KeyQ KeyW KeyE KeyR KeyT CapsLock KeyA KeyS KeyD KeyF KeyG ShiftLeft KeyZ KeyX KeyC KeyV KeyB ControlLeft MetaLeft AltLeft Space".split(" ");

describe("KeyboardLayout", () => {
  test("87 keys in map order, 34 for the left hand and 53 for the right", () => {
    expect(KeyboardLayout.keys.map((k) => k.code)).toEqual(MAP_ORDER);
    const left = KeyboardLayout.keys.filter((k) => k.side === "left").map((k) => k.code);
    expect(new Set(left)).toEqual(new Set(LEFT_HAND));
    expect(KeyboardLayout.keys.length - left.length).toBe(53);
  });

  test("the keys and aliases cover exactly the key names the input capture sends", () => {
    const captured: string[] = JSON.parse(readFileSync(resolve(__dirname, "../../../../tests/input/key_names.json"), "utf8"));
    const covered = [...KeyboardLayout.keys.map((k) => k.code), ...Object.keys(KeyboardLayout.aliases)];
    expect(covered.length).toBe(107);
    expect(new Set(covered).size).toBe(covered.length);
    expect(new Set(covered)).toEqual(new Set(captured));
    for (const code of captured) expect(KeyboardLayout.lookup(code), code).toBeDefined();
  });

  test("key records sit on the board with their inset", () => {
    const U = 18.35;
    const cases: [string, number, number, number][] = [
      // code, left edge in units, row, width in units
      ["Escape", 0, 0, 1],
      ["F5", 6.5, 0, 1],
      ["F12", 14, 0, 1],
      ["Backspace", 13, 1, 2],
      ["Backslash", 13.5, 2, 1.5],
      ["Enter", 12.75, 3, 2.25],
      ["ShiftRight", 12.25, 4, 2.75],
      ["Space", 3.75, 5, 6.25],
      ["ControlRight", 13.75, 5, 1.25],
      ["PrintScreen", 15.35, 0, 1],
      ["ArrowUp", 16.35, 4, 1],
      ["ArrowRight", 17.35, 5, 1],
    ];
    for (const [code, x, row, width] of cases) {
      const k = KeyboardLayout.lookup(code)!;
      expect(k.u, code).toBeCloseTo((x + 0.06) / U, 12);
      expect(k.v, code).toBeCloseTo((row + 0.06) / 6, 12);
      expect(k.w, code).toBeCloseTo((width - 0.12) / U, 12);
      expect(k.h, code).toBeCloseTo(0.88 / 6, 12);
    }
    // A centre on the split belongs to the right hand.
    expect(KeyboardLayout.lookup("Digit6")!.side).toBe("right");
    expect(KeyboardLayout.lookup("Digit5")!.side).toBe("left");
  });

  test("aliases show on their keys and unknown codes find nothing", () => {
    const cases: [string, string | undefined][] = [
      ["NumpadEnter", "Enter"],
      ["NumLock", "Pause"],
      ["F15", "Pause"],
      ["F13", "PrintScreen"],
      ["NumpadMultiply", "Digit8"],
      ["Numpad0", "Digit0"],
      ["KeyA", "KeyA"],
      ["F20", undefined],
      ["toString", undefined],
      ["__proto__", undefined],
    ];
    for (const [code, shown] of cases) expect(KeyboardLayout.lookup(code)?.code, code).toBe(shown);
  });

  test("decoy pools and home keys", () => {
    expect(KeyboardLayout.decoys.left.map((k) => k.code).join(" ")).toBe(
      "Digit1 Digit2 Digit3 Digit4 Digit5 KeyQ KeyW KeyE KeyR KeyT KeyA KeyS KeyD KeyF KeyG KeyZ KeyX KeyC KeyV KeyB",
    );
    expect(KeyboardLayout.decoys.right.map((k) => k.code).join(" ")).toBe(
      "Digit6 Digit7 Digit8 Digit9 Digit0 KeyY KeyU KeyI KeyO KeyP KeyH KeyJ KeyK KeyL KeyN KeyM",
    );
    expect(KeyboardLayout.home.left.code).toBe("KeyD");
    expect(KeyboardLayout.home.right.code).toBe("KeyK");
  });
});

test("quadPoint interpolates the four corners bilinearly", () => {
  const quad: Quad = [
    [10, 20],
    [110, 30],
    [130, 90],
    [0, 80],
  ];
  expect(quadPoint(quad, 0, 0)).toEqual([10, 20]);
  expect(quadPoint(quad, 1, 0)).toEqual([110, 30]);
  expect(quadPoint(quad, 1, 1)).toEqual([130, 90]);
  expect(quadPoint(quad, 0, 1)).toEqual([0, 80]);
  // Top edge at u=0.5 is (60, 25), bottom (65, 85); a quarter of the way down: (61.25, 40).
  const p = quadPoint(quad, 0.5, 0.25);
  expect(p[0]).toBeCloseTo(61.25, 12);
  expect(p[1]).toBeCloseTo(40, 12);
});
