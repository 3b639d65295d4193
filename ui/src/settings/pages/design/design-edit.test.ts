import { describe, expect, test } from "vitest";
import { DEFAULT_DESIGN, DESIGN_OPTIONS, DESIGN_SHAPE_RANGES, normalizeDesign, type DesignSpec } from "../../../design-build";
import { seededRandom } from "../../../common/math";
import {
  COLOUR_LABELS,
  DESIGN_STORAGE_KEY,
  HAIR_CHOICE,
  MARKINGS_CHOICE,
  SHAPE_CHOICES,
  WEARING_CHOICES,
  randomColour,
  randomDesign,
  storeDesign,
  storedDesign,
  withColour,
} from "./design-edit";

function hsl(hex: string): { l: number; s: number } {
  const [r, g, b] = [1, 3, 5].map((i) => Number.parseInt(hex.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  const s = max === min ? 0 : (max - min) / (1 - Math.abs(2 * l - 1));
  return { l, s };
}

describe("design page editing", () => {
  test("every design choice is offered, each option once", () => {
    for (const row of [...SHAPE_CHOICES, MARKINGS_CHOICE, HAIR_CHOICE, ...WEARING_CHOICES]) {
      expect(row.options.map((o) => o.value).sort(), row.key).toEqual([...DESIGN_OPTIONS[row.key]].sort());
    }
    expect(COLOUR_LABELS.map((c) => c.key)).toEqual([...DESIGN_OPTIONS.colors]);
  });

  test("a new fur colour takes the hair along only while the hair matched the fur", () => {
    const start: DesignSpec = normalizeDesign(DEFAULT_DESIGN);
    const furred = { ...start, ...withColour(start, "fur", "#112233") };
    expect(furred.colors).toMatchObject({ fur: "#112233", hair: "#112233" });
    const apart = { ...furred, ...withColour(furred, "hair", "#445566") };
    const again = { ...apart, ...withColour(apart, "fur", "#778899") };
    expect(again.colors).toMatchObject({ fur: "#778899", hair: "#445566" });
    expect(withColour(start, "iris", "#000000").colors).toMatchObject({ iris: "#000000", fur: start.colors.fur, hair: start.colors.hair });
  });

  test("the HSL colour rule", () => {
    const fixed = (...draws: number[]) => () => draws.shift() ?? 0;
    // hue, saturation, lightness
    expect(randomColour([0.5, 0.5], [1, 1], fixed(0))).toBe("#ff0000");
    expect(randomColour([0.5, 0.5], [1, 1], fixed(120 / 360))).toBe("#00ff00");
    expect(randomColour([0.25, 0.75], [0, 1], fixed(240 / 360, 1, 0.5))).toBe("#0000ff");
    expect(randomColour([0.2, 0.2], [0, 0], fixed(0.7))).toBe("#333333");
  });

  test("Surprise me gives complete designs within every range and keeps the name", () => {
    const random = seededRandom(7);
    let kept = 0;
    let hairApart = 0;
    for (let i = 0; i < 300; i++) {
      const design = randomDesign("Pip", random);
      expect(normalizeDesign(design)).toEqual(design);
      for (const [key, [min, max]] of Object.entries(DESIGN_SHAPE_RANGES)) {
        const factor = design.shape[key as keyof DesignSpec["shape"]];
        expect(factor).toBeGreaterThanOrEqual(min);
        expect(factor).toBeLessThanOrEqual(max);
      }
      const { l } = hsl(design.colors.cream);
      expect(l).toBeGreaterThanOrEqual(0.87);
      expect(hsl(design.colors.paws).l).toBeLessThanOrEqual(0.36);
      if (design.eyewear === "none") kept++;
      if (design.colors.hair !== design.colors.fur) hairApart++;
    }
    // "none" is drawn 60% of the time and again as one of three options otherwise: about 73%.
    expect(kept / 300).toBeGreaterThan(0.6);
    expect(kept / 300).toBeLessThan(0.86);
    expect(hairApart / 300).toBeGreaterThan(0.2);
    expect(hairApart / 300).toBeLessThan(0.5);
  });

  test("the working design survives in local storage; anything unreadable starts from the default", () => {
    const memory = new Map<string, string>();
    const storage = { getItem: (k: string) => memory.get(k) ?? null, setItem: (k: string, v: string) => void memory.set(k, v) };
    const design = { ...normalizeDesign(DEFAULT_DESIGN), name: "Pip ", ears: "cat" as const };
    storeDesign(storage, design);
    expect(storedDesign(storage)).toEqual({ ...design, name: "Pip" });
    memory.set(DESIGN_STORAGE_KEY, "{not json");
    expect(storedDesign(storage)).toEqual(normalizeDesign(DEFAULT_DESIGN));
    memory.delete(DESIGN_STORAGE_KEY);
    expect(storedDesign(storage)).toEqual(normalizeDesign(DEFAULT_DESIGN));
    const refusing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(storedDesign(refusing)).toEqual(normalizeDesign(DEFAULT_DESIGN));
    expect(() => storeDesign(refusing, design)).not.toThrow();
  });
});
