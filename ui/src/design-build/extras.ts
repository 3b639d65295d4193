// The root extras object "vask" of a kit model: palette, derived colours, outfit slots, the
// stored design and the desk measures the 3D stage reads.
import type { DesignSpec } from "./design-model";

export const PALETTE_KEYS = ["fur", "cream", "paws", "outfit", "trim", "iris", "accent", "extra", "hair"] as const;
export type PaletteKey = (typeof PALETTE_KEYS)[number];

const OUTFIT_LABELS: Record<DesignSpec["outfit"], [outfit: string, trim: string]> = {
  hoodie: ["Hoodie", "Hood and cuffs"],
  tee: ["T-shirt", "Collar and cuffs"],
  dress: ["Dress", "Sash and hem"],
  overalls: ["Shirt", "Overalls"],
};

function paletteLabel(key: PaletteKey, outfit: DesignSpec["outfit"]): string {
  switch (key) {
    case "fur": return "Fur";
    case "cream": return "Light fur";
    case "paws": return "Paws";
    case "outfit": return OUTFIT_LABELS[outfit][0];
    case "trim": return OUTFIT_LABELS[outfit][1];
    case "iris": return "Eyes";
    case "accent": return "Accent";
    case "extra": return "Scarf and collar";
    case "hair": return "Hair";
  }
}

export const DERIVED = {
  nose: { from: "paws", shade: -0.35 },
  brow: { from: "fur", shade: -0.5 },
  spots: { from: "fur", shade: -0.24 },
} as const;

type Slot = { id: string; label: string; variants: [id: string, label: string, nodes: string[]][] };
const SLOTS: readonly Slot[] = [
  {
    id: "headwear",
    label: "Headwear",
    variants: [["none", "None", []], ["headphones", "Headphones", ["Headphones"]], ["bow", "Bow", ["Bow"]], ["crown", "Crown", ["Crown"]], ["halo", "Halo", ["Halo"]]],
  },
  {
    id: "eyewear",
    label: "Glasses",
    variants: [["none", "None", []], ["glasses", "Glasses", ["Glasses"]], ["shades", "Sunglasses", ["Glasses", "Lenses"]]],
  },
  {
    id: "neckwear",
    label: "Round the neck",
    variants: [["none", "None", []], ["scarf", "Scarf", ["Scarf"]], ["bell", "Collar with a bell", ["Collar"]]],
  },
];

export interface ExtrasInput {
  id: string;
  description: string;
  spec: DesignSpec;
  /** Which palette keys the model offers, in the fixed palette order. */
  paletteKeys: readonly PaletteKey[];
  /** The design stored with the model; none for models that are not a user's design. */
  design: DesignSpec | null;
}

export function vaskExtras({ id, description, spec, paletteKeys, design }: ExtrasInput): Record<string, unknown> {
  const palette: Record<string, { label: string; default: string }> = {};
  for (const key of PALETTE_KEYS) {
    if (paletteKeys.includes(key)) palette[key] = { label: paletteLabel(key, spec.outfit), default: spec.colors[key] };
  }
  const slots = SLOTS.map((slot) => ({
    id: slot.id,
    label: slot.label,
    default: spec[slot.id as "headwear" | "eyewear" | "neckwear"],
    variants: slot.variants.map(([vid, label, nodes]) => ({ id: vid, label, nodes })),
  }));
  const vask: Record<string, unknown> = { id, description, palette, derived: DERIVED, slots };
  if (design) vask.design = design;
  Object.assign(vask, { props: {}, handLength: 0.09, deskGap: 0.115 });
  return { vask };
}
