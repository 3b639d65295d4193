// The materials of a designed model and the expressions bound to its face.
import { shadeColor, srgbToLinear } from "./colour";
import type { DesignSpec } from "./design-model";
import type { KitExpression, KitMaterial } from "./kit-types";

export const BLUSH_COLOUR = "#ff7d8e";

/** The fixed colours and outlines of the materials that do not come from the palette. */
export const FIXED_MATERIALS: Readonly<Record<string, KitMaterial>> = {
  frame: { name: "frame", color: "#26222c", outline: 0.001 },
  lens: { name: "lens", color: "#15131c", flat: true },
  halo: { name: "halo", color: "#ffe58a", flat: true },
  white: { name: "white", color: "#ffffff", flat: true },
  pupil: { name: "pupil", color: "#1d1622", flat: true },
  lash: { name: "lash", color: "#2a1d24", flat: true },
  mouth: { name: "mouth", color: "#5a2333", flat: true },
  tongue: { name: "tongue", color: "#ff8fa3", flat: true },
  blush: { name: "blush", color: BLUSH_COLOUR, flat: true, alpha: 0 },
};

/** Outline widths of the palette materials. */
const OUTLINES: Readonly<Record<string, number>> = {
  hair: 0.003, extra: 0.0025, fur: 0.0035, cream: 0.003, paws: 0.003, outfit: 0.0035, trim: 0.003, accent: 0.0025,
};

/** A palette material drawn in a colour of the design. */
export function paletteMaterial(name: keyof typeof OUTLINES | "iris", color: string): KitMaterial {
  return name === "iris" ? { name, color, flat: true } : { name, color, outline: OUTLINES[name] };
}

/** A material whose colour follows a palette colour (nose, brow, spots). */
export function derivedMaterial(name: "nose" | "brow" | "spots", colors: DesignSpec["colors"]): KitMaterial {
  switch (name) {
    case "nose":
      return { name, color: shadeColor(colors.paws, -0.35), outline: 0.0015 };
    case "brow":
      return { name, color: shadeColor(colors.fur, -0.5), flat: true };
    case "spots":
      return { name, color: shadeColor(colors.fur, -0.24) };
  }
}

/** The materials of the worn pieces that come first in every kit model. */
export function accessoryMaterials(colors: DesignSpec["colors"]): KitMaterial[] {
  const f = FIXED_MATERIALS;
  return [paletteMaterial("extra", colors.extra), f.frame, f.lens, f.halo];
}

/** The materials of the body and face that end every kit model's list. */
export function bodyMaterials(colors: DesignSpec["colors"]): KitMaterial[] {
  const f = FIXED_MATERIALS;
  return [
    paletteMaterial("fur", colors.fur),
    paletteMaterial("cream", colors.cream),
    paletteMaterial("paws", colors.paws),
    paletteMaterial("outfit", colors.outfit),
    paletteMaterial("trim", colors.trim),
    paletteMaterial("accent", colors.accent),
    derivedMaterial("nose", colors),
    f.white,
    paletteMaterial("iris", colors.iris),
    f.pupil,
    f.lash,
    derivedMaterial("brow", colors),
    f.mouth,
    f.tongue,
    f.blush,
  ];
}

/** The 21 materials of a designed model, in their order. */
export function designMaterials(spec: DesignSpec): KitMaterial[] {
  const c = spec.colors;
  return [paletteMaterial("hair", c.hair), ...accessoryMaterials(c), derivedMaterial("spots", c), ...bodyMaterials(c)];
}

const face = (target: string, weight?: number) => ({ mesh: "Face", target, weight });

/** The expressions of every kit model, bound to the face's morph targets and the blush material. */
export function kitExpressions(): KitExpression[] {
  const simple = (name: string, ...targets: [string, number?][]): KitExpression => ({
    name,
    morphBinds: targets.map(([t, w]) => face(t, w)),
    colorBinds: [],
  });
  return [
    simple("blink", ["blinkL"], ["blinkR"]),
    simple("blinkLeft", ["blinkL"]),
    simple("blinkRight", ["blinkR"]),
    ...["aa", "ih", "ou", "ee", "oh", "lookUp", "lookDown", "lookLeft", "lookRight"].map((n) => simple(n, [n])),
    { ...simple("happy", ["joyL"], ["joyR"], ["smile"]), overrideBlink: "block" },
    simple("angry", ["angry"], ["frown"]),
    simple("sad", ["sad"], ["frown", 0.7]),
    { ...simple("relaxed", ["blinkL", 0.55], ["blinkR", 0.55], ["smile", 0.5]), overrideBlink: "block" },
    simple("surprised", ["surprised"], ["oh", 0.55]),
    simple("smile", ["smile"]),
    simple("frown", ["frown"]),
    simple("browUp", ["browUp"]),
    simple("browDown", ["browDown"]),
    { name: "blush", morphBinds: [], colorBinds: [{ material: "blush", value: [...srgbToLinear(BLUSH_COLOUR), 0.62] }] },
  ];
}
