import { expect, test } from "vitest";
import { DEFAULT_DESIGN, normalizeDesign, sameModel } from ".";

test.each<[string, Record<string, unknown>, boolean]>([
  ["nothing", {}, true],
  ["the name", { name: "Pip" }, true],
  ["the fur, hair and outfit colours", { colors: { fur: "#112233", hair: "#445566", outfit: "#000000", extra: "#ffffff" } }, true],
  ["the headwear, glasses and neckwear", { headwear: "crown", eyewear: "shades", neckwear: "bell" }, true],
  // The eyes' colour is also drawn into the eyes' geometry.
  ["the eyes' colour", { colors: { iris: "#112233" } }, false],
  ["the ears", { ears: "cat" }, false],
  ["the tail", { tail: "pom" }, false],
  ["the cheeks", { cheekFluff: false }, false],
  ["the hair", { hair: "spikes" }, false],
  ["the markings", { markings: "spots" }, false],
  ["the outfit", { outfit: "dress" }, false],
  ["the chest emblem", { emblem: "star" }, false],
  ...(["head", "body", "ears", "tail", "eyes"] as const).map((key): [string, Record<string, unknown>, boolean] => [`the ${key} size`, { shape: { [key]: 1.1 } }, false]),
])("a change of %s is shown by the same model: %s", (_label, change, expected) => {
  const next = normalizeDesign({ ...DEFAULT_DESIGN, ...change, colors: { ...DEFAULT_DESIGN.colors, ...(change.colors as object) } });
  expect(sameModel(DEFAULT_DESIGN, next)).toBe(expected);
});
