// The character design model: the option tables, the default and preset designs, normalising any
// value into a complete design, and the id a saved design gets. Cheap to import: it pulls in no
// geometry and no file writer.
import { cutText, wellFormed } from "../common/text";

export const DESIGN_OPTIONS = {
  ears: ["fox", "cat", "bunny", "bear", "mouse", "dog"],
  tail: ["fox", "cat", "pom"],
  outfit: ["hoodie", "tee", "dress", "overalls"],
  hair: ["tuft", "none", "fringe", "spikes", "pigtails"],
  headwear: ["none", "headphones", "bow", "crown", "halo"],
  eyewear: ["none", "glasses", "shades"],
  neckwear: ["none", "scarf", "bell"],
  emblem: ["none", "heart", "star", "bolt"],
  markings: ["none", "spots", "patch"],
  colors: ["fur", "hair", "cream", "paws", "outfit", "trim", "iris", "accent", "extra"],
} as const;

type Choice<K extends keyof typeof DESIGN_OPTIONS> = (typeof DESIGN_OPTIONS)[K][number];
export type DesignChoiceKey = Exclude<keyof typeof DESIGN_OPTIONS, "colors">;
export type ColorKey = Choice<"colors">;

/** Size factors, 1 = the usual size; the keys in their fixed order. */
export const DESIGN_SHAPE_RANGES = {
  head: [0.9, 1.15],
  body: [0.85, 1.25],
  ears: [0.7, 1.4],
  tail: [0.7, 1.4],
  eyes: [0.8, 1.2],
} as const satisfies Record<string, readonly [number, number]>;
export type ShapeKey = keyof typeof DESIGN_SHAPE_RANGES;

export interface DesignSpec {
  name: string;
  ears: Choice<"ears">;
  tail: Choice<"tail">;
  cheekFluff: boolean;
  outfit: Choice<"outfit">;
  hair: Choice<"hair">;
  headwear: Choice<"headwear">;
  eyewear: Choice<"eyewear">;
  neckwear: Choice<"neckwear">;
  emblem: Choice<"emblem">;
  markings: Choice<"markings">;
  shape: Record<ShapeKey, number>;
  colors: Record<ColorKey, string>;
}

export const DEFAULT_DESIGN: DesignSpec = deepFreeze({
  name: "",
  ears: "fox",
  tail: "fox",
  cheekFluff: true,
  outfit: "hoodie",
  hair: "tuft",
  headwear: "none",
  eyewear: "none",
  neckwear: "none",
  emblem: "none",
  markings: "none",
  shape: { head: 1, body: 1, ears: 1, tail: 1, eyes: 1 },
  colors: {
    fur: "#f08a3c",
    hair: "#f08a3c",
    cream: "#fff1dc",
    paws: "#5b3a2e",
    outfit: "#4f6bd8",
    trim: "#33479c",
    iris: "#3fa7d6",
    accent: "#ffd166",
    extra: "#e2504c",
  },
});

export interface DesignPreset {
  id: string;
  /** English; shown through the translator. */
  label: string;
  spec: DesignSpec;
}

type DesignChanges = Partial<Omit<DesignSpec, "shape" | "colors">> & {
  shape?: Partial<DesignSpec["shape"]>;
  colors?: Partial<DesignSpec["colors"]>;
};

function withChanges(changes: DesignChanges): DesignSpec {
  return deepFreeze({
    ...DEFAULT_DESIGN,
    ...changes,
    shape: { ...DEFAULT_DESIGN.shape, ...changes.shape },
    colors: { ...DEFAULT_DESIGN.colors, ...changes.colors },
  });
}

/** The fur colour doubles as the hair colour in every preset. */
function furAndHair(fur: string, rest: Omit<DesignSpec["colors"], "fur" | "hair">): DesignSpec["colors"] {
  return { fur, hair: fur, ...rest };
}

export const DESIGN_PRESETS: readonly DesignPreset[] = Object.freeze([
  { id: "fox", label: "Fox", spec: withChanges({}) },
  {
    id: "cat",
    label: "Cat",
    spec: withChanges({
      ears: "cat",
      tail: "cat",
      hair: "fringe",
      neckwear: "bell",
      shape: { body: 0.95, eyes: 1.1 },
      colors: furAndHair("#55525f", {
        cream: "#eceaf4", paws: "#34323d", outfit: "#e86a92", trim: "#b8436a",
        iris: "#f5c542", accent: "#ffd166", extra: "#d8425a",
      }),
    }),
  },
  {
    id: "bunny",
    label: "Rabbit",
    spec: withChanges({
      ears: "bunny",
      tail: "pom",
      cheekFluff: false,
      outfit: "dress",
      headwear: "bow",
      emblem: "heart",
      colors: furAndHair("#f6efe9", {
        cream: "#ffd9e0", paws: "#e9a9b6", outfit: "#8ecbf5", trim: "#4f93c8",
        iris: "#b45fd0", accent: "#ff8fb3", extra: "#f58fb0",
      }),
    }),
  },
  {
    id: "bear",
    label: "Bear",
    spec: withChanges({
      ears: "bear",
      tail: "pom",
      cheekFluff: false,
      outfit: "overalls",
      neckwear: "scarf",
      shape: { head: 1.05, body: 1.2, eyes: 0.9 },
      colors: furAndHair("#8a5a3c", {
        cream: "#f3dcc0", paws: "#4a2e1f", outfit: "#2f6b4f", trim: "#1f4735",
        iris: "#5b3a1e", accent: "#f2c14e", extra: "#d9534f",
      }),
    }),
  },
  {
    id: "mouse",
    label: "Mouse",
    spec: withChanges({
      ears: "mouse",
      tail: "cat",
      cheekFluff: false,
      outfit: "tee",
      eyewear: "glasses",
      emblem: "star",
      shape: { head: 1.08, body: 0.9, ears: 1.1, tail: 0.9, eyes: 1.1 },
      colors: furAndHair("#b9b4c4", {
        cream: "#f6e9ee", paws: "#e8a7b5", outfit: "#f6d743", trim: "#c9a31a",
        iris: "#3a3340", accent: "#ff7a59", extra: "#5aa9e6",
      }),
    }),
  },
  {
    id: "dog",
    label: "Dog",
    spec: withChanges({
      ears: "dog",
      tail: "cat",
      cheekFluff: false,
      markings: "patch",
      neckwear: "bell",
      shape: { body: 1.05, ears: 1.1, tail: 0.85 },
      colors: furAndHair("#f1dcb8", {
        cream: "#fff8ea", paws: "#8a5a3c", outfit: "#d9534f", trim: "#9c2f2c",
        iris: "#5b3a1e", accent: "#ffd166", extra: "#2f6fd0",
      }),
    }),
  },
]);

export const MAX_NAME_CHARS = 40;
const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

/**
 * A design name as stored: control characters removed, lone surrogates replaced, trimmed, and cut
 * to 40 UTF-16 units (the name field's own limit), never through an emoji. Applying it twice
 * changes nothing.
 */
export function cleanName(value: unknown): string {
  if (typeof value !== "string") return "";
  const text = wellFormed(value.replace(/[\u0000-\u001f\u007f]/g, "")).trim();
  return cutText(text, MAX_NAME_CHARS).trimEnd();
}

/** Any value as a complete design; never fails. */
export function normalizeDesign(value: unknown): DesignSpec {
  const input = isObject(value) ? value : {};
  const pick = <K extends DesignChoiceKey>(key: K): DesignSpec[K] => {
    const given = input[key];
    const allowed: readonly string[] = DESIGN_OPTIONS[key];
    return (typeof given === "string" && allowed.includes(given) ? given : DEFAULT_DESIGN[key]) as DesignSpec[K];
  };
  const shapeIn = isObject(input.shape) ? input.shape : {};
  const shape = {} as DesignSpec["shape"];
  for (const key of Object.keys(DESIGN_SHAPE_RANGES) as ShapeKey[]) {
    const [min, max] = DESIGN_SHAPE_RANGES[key];
    const given = shapeIn[key];
    shape[key] = typeof given === "number" && Number.isFinite(given) ? roundHundredths(Math.min(max, Math.max(min, given))) : 1;
  }
  const coloursIn = isObject(input.colors) ? input.colors : {};
  const colour = (key: ColorKey): string | undefined => {
    const given = coloursIn[key];
    return typeof given === "string" && HEX_COLOUR.test(given) ? given.toLowerCase() : undefined;
  };
  const colors = {} as DesignSpec["colors"];
  for (const key of DESIGN_OPTIONS.colors) colors[key] = colour(key) ?? DEFAULT_DESIGN.colors[key];
  colors.hair = colour("hair") ?? colors.fur;
  return {
    name: cleanName(input.name),
    ears: pick("ears"),
    tail: pick("tail"),
    cheekFluff: typeof input.cheekFluff === "boolean" ? input.cheekFluff : true,
    outfit: pick("outfit"),
    hair: pick("hair"),
    headwear: pick("headwear"),
    eyewear: pick("eyewear"),
    neckwear: pick("neckwear"),
    emblem: pick("emblem"),
    markings: pick("markings"),
    shape,
    colors,
  };
}

/** The id of a saved design: "my." and a slug of its name. */
export function designId(name: string): string {
  const slug = String(name)
    .toLowerCase()
    .replace(/đ/g, "d")
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 40);
  return `my.${slug || "character"}`;
}

/** Round half up to two decimals, deciding on the decimal value rather than its binary neighbour. */
function roundHundredths(x: number): number {
  return Math.round(Number((x * 100).toPrecision(12))) / 100;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null) {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}
