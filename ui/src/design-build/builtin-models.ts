// The three 3D characters that ship with the application, made by the kit when the pages are
// built. Their hair is drawn in the fur (the tuft follows the fur colour), they offer no hair
// colour, carry a material list of their own and store no design.
import { shadeColor } from "./colour";
import { normalizeDesign, type DesignSpec } from "./design-model";
import { GlbWriter } from "./glb-writer";
import { PALETTE_KEYS } from "./extras";
import { buildKitModel } from "./kit";
import type { KitMaterial } from "./kit-types";
import { accessoryMaterials, bodyMaterials, derivedMaterial, paletteMaterial } from "./materials";

export interface BuiltinModel {
  id: string;
  name: string;
  file: string;
  description: string;
  design: DesignSpec;
}

const BUILTIN_NOTICE = "Comes with Vellora for its users.";

function design(changes: Record<string, unknown>, colors: Record<string, string>): DesignSpec {
  return normalizeDesign({ ...changes, colors: { ...colors, hair: colors.fur } });
}

export const BUILTIN_MODELS: readonly BuiltinModel[] = [
  {
    id: "vask.miso3d",
    name: "Miso 3D",
    file: "vask.miso3d.vrm",
    description: "The fox in a hoodie, in three dimensions.",
    design: design(
      { ears: "fox", tail: "fox", cheekFluff: true },
      { fur: "#f08a3c", cream: "#fff1dc", paws: "#5b3a2e", outfit: "#4f6bd8", trim: "#33479c", iris: "#3fa7d6", accent: "#ffd166", extra: "#e2504c" },
    ),
  },
  {
    id: "vask.mochi",
    name: "Mochi",
    file: "vask.mochi.vrm",
    description: "A soft rabbit with ears that bounce.",
    design: design(
      { ears: "bunny", tail: "pom", cheekFluff: false, headwear: "bow" },
      { fur: "#f6efe9", cream: "#ffd9e0", paws: "#e9a9b6", outfit: "#f58fb0", trim: "#c85c86", iris: "#b45fd0", accent: "#8fe3cf", extra: "#e2504c" },
    ),
  },
  {
    id: "vask.sumi",
    name: "Sumi",
    file: "vask.sumi.vrm",
    description: "A black cat who streams at night.",
    design: design(
      { ears: "cat", tail: "cat", cheekFluff: false, headwear: "headphones" },
      { fur: "#3a3846", cream: "#e9e6f2", paws: "#23212b", outfit: "#2b2d42", trim: "#ef476f", iris: "#f5c542", accent: "#06d6a0", extra: "#e2504c" },
    ),
  },
];

/** The built-in models' 26 materials: no hair, and a crest and five glow shades beside the design's. */
function builtinMaterials(spec: DesignSpec): KitMaterial[] {
  const c = spec.colors;
  const glows = [0, 1, 2, 3, 4].map((i): KitMaterial => ({ name: `glow${i}`, color: shadeColor(c.accent, 0.2 * i), flat: true }));
  return [
    ...accessoryMaterials(c),
    { ...paletteMaterial("accent", c.accent), name: "crest" },
    derivedMaterial("spots", c),
    ...glows,
    ...bodyMaterials(c),
  ];
}

/** The GLB bytes of one built-in model; the same bytes on every call. */
export function buildBuiltinModel(model: BuiltinModel): Uint8Array {
  return GlbWriter.write(
    buildKitModel(model.design, {
      id: model.id,
      name: model.name,
      description: model.description,
      copyright: BUILTIN_NOTICE,
      materials: builtinMaterials(model.design),
      materialFor: (material) => (material === "hair" ? "fur" : material),
      paletteKeys: PALETTE_KEYS.filter((key) => key !== "hair"),
      design: null,
    }),
  );
}
