// Designs that between them wear every option of every choice, with all shapes at their smallest
// (odd ones) or largest (even ones), for the checks that must hold for any design.
import { DESIGN_OPTIONS, DESIGN_SHAPE_RANGES, normalizeDesign, type DesignSpec } from "./design-model";

const CHOICES = ["ears", "tail", "outfit", "hair", "headwear", "eyewear", "neckwear", "emblem", "markings"] as const;

export const EVERY_OPTION: readonly DesignSpec[] = Array.from({ length: 6 }, (_, i) => {
  const spec: Record<string, unknown> = { name: `Option set ${i + 1}`, cheekFluff: i % 2 === 0 };
  for (const key of CHOICES) spec[key] = DESIGN_OPTIONS[key][i % DESIGN_OPTIONS[key].length];
  spec.shape = Object.fromEntries(Object.entries(DESIGN_SHAPE_RANGES).map(([key, [min, max]]) => [key, i % 2 === 0 ? min : max]));
  return normalizeDesign(spec);
});
