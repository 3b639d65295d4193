// The design page's working design: its choices and labels, edits, "Surprise me", and keeping it
// in the page's local storage between openings of the window. Free of the page.
import {
  DEFAULT_DESIGN,
  DESIGN_OPTIONS,
  DESIGN_SHAPE_RANGES,
  normalizeDesign,
  type ColorKey,
  type DesignChoiceKey,
  type DesignSpec,
  type ShapeKey,
} from "../../../design-build";
import { parseJsonBounded } from "../../../common/json";

export const DESIGN_STORAGE_KEY = "vask.design";

export interface ChoiceOption {
  value: string;
  /** English; shown translated. */
  label: string;
}

export interface ChoiceRow {
  key: DesignChoiceKey;
  label: string;
  hint?: string;
  options: readonly ChoiceOption[];
}

const options = (...pairs: [string, string][]): ChoiceOption[] => pairs.map(([value, label]) => ({ value, label }));

export const SHAPE_CHOICES: readonly ChoiceRow[] = [
  { key: "ears", label: "Ears", options: options(["fox", "Fox"], ["cat", "Cat"], ["bunny", "Rabbit"], ["bear", "Bear"], ["mouse", "Mouse"], ["dog", "Dog"]) },
  { key: "tail", label: "Tail", options: options(["fox", "Bushy tail"], ["cat", "Long tail"], ["pom", "Pom-pom tail"]) },
];

export const MARKINGS_CHOICE: ChoiceRow = {
  key: "markings",
  label: "Markings",
  hint: "Darker fur on the face.",
  options: options(["none", "None"], ["spots", "Spots"], ["patch", "Eye patch"]),
};

export const HAIR_CHOICE: ChoiceRow = {
  key: "hair",
  label: "Hair",
  options: options(["tuft", "Tuft"], ["fringe", "Fringe"], ["spikes", "Spikes"], ["pigtails", "Pigtails"], ["none", "None"]),
};

export const WEARING_CHOICES: readonly ChoiceRow[] = [
  { key: "outfit", label: "Outfit", options: options(["hoodie", "Hoodie"], ["tee", "T-shirt"], ["dress", "Dress"], ["overalls", "Overalls"]) },
  {
    key: "headwear",
    label: "Headwear",
    options: options(["none", "None"], ["headphones", "Headphones"], ["bow", "Bow"], ["crown", "Crown"], ["halo", "Halo"]),
  },
  { key: "eyewear", label: "Glasses", options: options(["none", "None"], ["glasses", "Glasses"], ["shades", "Sunglasses"]) },
  { key: "neckwear", label: "Round the neck", options: options(["none", "None"], ["scarf", "Scarf"], ["bell", "Collar with a bell"]) },
  { key: "emblem", label: "On the chest", options: options(["none", "None"], ["heart", "Heart"], ["star", "Star"], ["bolt", "Lightning bolt"]) },
];

export const COLOUR_LABELS: readonly { key: ColorKey; label: string }[] = [
  { key: "fur", label: "Fur" },
  { key: "hair", label: "Hair" },
  { key: "cream", label: "Light fur" },
  { key: "paws", label: "Paws" },
  { key: "outfit", label: "Outfit" },
  { key: "trim", label: "Outfit trim" },
  { key: "iris", label: "Eyes" },
  { key: "accent", label: "Accent" },
  { key: "extra", label: "Scarf and collar" },
];

export const PROPORTION_LABELS: readonly { key: ShapeKey; label: string }[] = [
  { key: "head", label: "Head" },
  { key: "body", label: "Body" },
  { key: "ears", label: "Ears" },
  { key: "tail", label: "Tail" },
  { key: "eyes", label: "Eyes" },
];

/** A change to the working design: shape and colours, when given, replace the whole object. */
export type DesignEdit = Partial<DesignSpec>;

export function editDesign(design: DesignSpec, edit: DesignEdit): DesignSpec {
  return { ...design, ...edit };
}

/** A new colour; a new fur colour also recolours hair that matched the fur. */
export function withColour(design: DesignSpec, key: ColorKey, colour: string): DesignEdit {
  const colors = { ...design.colors, [key]: colour };
  if (key === "fur" && design.colors.hair === design.colors.fur) colors.hair = colour;
  return { colors };
}

export function isUsualShape(shape: DesignSpec["shape"]): boolean {
  return Object.values(shape).every((factor) => factor === 1);
}

export const proportion = (value: number): string => `${Math.round(value * 100)}%`;

/** The stored working design; the default when there is none or it cannot be read. */
export function storedDesign(storage: Pick<Storage, "getItem"> | undefined): DesignSpec {
  let text: string | null = null;
  try {
    text = storage?.getItem(DESIGN_STORAGE_KEY) ?? null;
  } catch {
    text = null;
  }
  if (text === null) return normalizeDesign(DEFAULT_DESIGN);
  try {
    return normalizeDesign(parseJsonBounded(text));
  } catch {
    return normalizeDesign(DEFAULT_DESIGN);
  }
}

export function storeDesign(storage: Pick<Storage, "setItem"> | undefined, design: DesignSpec): void {
  try {
    storage?.setItem(DESIGN_STORAGE_KEY, JSON.stringify(design));
  } catch {
    // A full or refused storage only costs the design on the next opening.
  }
}

type Random = () => number;
type Range = readonly [number, number];

const within = ([low, high]: Range, random: Random) => low + (high - low) * random();
const anyOf = <T>(list: readonly T[], random: Random): T => list[Math.min(list.length - 1, Math.floor(random() * list.length))];
/** "none" with the given chance, else any option (none included). */
const oftenNone = <T>(list: readonly T[], chance: number, random: Random): T => (random() < chance ? ("none" as T) : anyOf(list, random));

function hex(channel: number): string {
  return Math.round(channel * 255)
    .toString(16)
    .padStart(2, "0");
}

/** A colour of any hue with lightness and saturation drawn from their ranges. */
export function randomColour(lightness: Range, saturation: Range, random: Random = Math.random): string {
  const hue = random() * 360;
  const s = within(saturation, random);
  const l = within(lightness, random);
  const channel = (n: number) => {
    const k = (n + hue / 30) % 12;
    return l - s * Math.min(l, 1 - l) * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return `#${hex(channel(0))}${hex(channel(8))}${hex(channel(4))}`;
}

/** "Surprise me": every choice, size and colour drawn again; the name stays. */
export function randomDesign(name: string, random: Random = Math.random): DesignSpec {
  const shape = {} as DesignSpec["shape"];
  for (const key of Object.keys(DESIGN_SHAPE_RANGES) as ShapeKey[]) {
    const [min, max] = DESIGN_SHAPE_RANGES[key];
    const r = (random() + random()) / 2;
    shape[key] = Math.round((min + (max - min) * r) * 100) / 100;
  }
  const fur = randomColour([0.35, 0.8], [0.25, 0.85], random);
  return {
    name,
    ears: anyOf(DESIGN_OPTIONS.ears, random),
    tail: anyOf(DESIGN_OPTIONS.tail, random),
    cheekFluff: random() < 0.5,
    outfit: anyOf(DESIGN_OPTIONS.outfit, random),
    hair: anyOf(DESIGN_OPTIONS.hair, random),
    headwear: anyOf(DESIGN_OPTIONS.headwear, random),
    eyewear: oftenNone(DESIGN_OPTIONS.eyewear, 0.6, random),
    neckwear: oftenNone(DESIGN_OPTIONS.neckwear, 0.5, random),
    emblem: anyOf(DESIGN_OPTIONS.emblem, random),
    markings: oftenNone(DESIGN_OPTIONS.markings, 0.6, random),
    shape,
    colors: {
      fur,
      hair: random() < 0.65 ? fur : randomColour([0.3, 0.7], [0.5, 0.9], random),
      cream: randomColour([0.88, 0.96], [0.2, 0.7], random),
      paws: randomColour([0.15, 0.35], [0.15, 0.5], random),
      outfit: randomColour([0.4, 0.65], [0.45, 0.8], random),
      trim: randomColour([0.25, 0.45], [0.4, 0.7], random),
      iris: randomColour([0.45, 0.6], [0.6, 0.9], random),
      accent: randomColour([0.6, 0.75], [0.7, 0.95], random),
      extra: randomColour([0.45, 0.65], [0.6, 0.9], random),
    },
  };
}
