// Reads the "vask" object a model carries in its glTF root extras: palette, derived colours,
// outfit slots, desk colours, hand length and desk gap. Anything absent or malformed falls back.

export interface PaletteEntry {
  readonly label: string;
  readonly default: string;
}

export interface DerivedColour {
  readonly from: string;
  readonly shade: number;
}

export interface SlotVariant {
  readonly id: string;
  readonly label: string;
  readonly nodes: readonly string[];
}

export interface OutfitSlot {
  readonly id: string;
  readonly label: string;
  readonly default: string;
  readonly variants: readonly SlotVariant[];
}

export type DeskColourKey = "desk" | "propBase" | "propKey" | "propAccent";

export interface CharacterExtras {
  /** In the file's order; a Map so that keys such as "__proto__" or "1" stay plain, ordered keys. */
  readonly palette: ReadonlyMap<string, PaletteEntry>;
  readonly derived: ReadonlyMap<string, DerivedColour>;
  readonly slots: readonly OutfitSlot[];
  readonly props: Readonly<Partial<Record<DeskColourKey, string>>>;
  readonly handLength?: number;
  readonly deskGap?: number;
}

/** The desk colours every 3D character offers after its own palette. */
export const DESK_PALETTE: readonly { readonly key: DeskColourKey; readonly label: string; readonly default: string }[] = Object.freeze([
  { key: "desk", label: "Desk", default: "#d9b48f" },
  { key: "propBase", label: "Keyboard", default: "#3d4257" },
  { key: "propKey", label: "Keys", default: "#f4f1ea" },
  { key: "propAccent", label: "Pressed keys", default: "#ff7a59" },
]);

export const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;
const PALETTE_KEY = /^[\w.-]{1,40}$/;
const MAX_PALETTE = 32;
const MAX_DERIVED = 32;
const MAX_SLOTS = 16;
const MAX_VARIANTS = 32;
const MAX_NODES = 16;

type Json = Record<string, unknown>;

function isRecord(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The first n characters (code points, so no surrogate pair is split). */
export function cut(text: string, n: number): string {
  if (text.length <= n) return text;
  return Array.from(text).slice(0, n).join("");
}

function labelOr(label: unknown, fallback: string): string {
  return typeof label === "string" && label !== "" ? cut(label, 60) : fallback;
}

function parsePalette(value: unknown): Map<string, PaletteEntry> {
  const out = new Map<string, PaletteEntry>();
  if (!isRecord(value)) return out;
  for (const [key, entry] of Object.entries(value).slice(0, MAX_PALETTE)) {
    if (!PALETTE_KEY.test(key) || !isRecord(entry)) continue;
    if (typeof entry.default !== "string" || !HEX_COLOUR.test(entry.default)) continue;
    out.set(key, { label: labelOr(entry.label, key), default: entry.default });
  }
  return out;
}

function parseDerived(value: unknown): Map<string, DerivedColour> {
  const out = new Map<string, DerivedColour>();
  if (!isRecord(value)) return out;
  for (const [name, entry] of Object.entries(value).slice(0, MAX_DERIVED)) {
    if (!isRecord(entry) || typeof entry.from !== "string") continue;
    if (typeof entry.shade !== "number" || !Number.isFinite(entry.shade)) continue;
    out.set(name, { from: entry.from, shade: Math.min(1, Math.max(-1, entry.shade)) });
  }
  return out;
}

function parseVariants(value: unknown[]): SlotVariant[] {
  const out: SlotVariant[] = [];
  for (const item of value) {
    if (out.length === MAX_VARIANTS) break;
    if (!isRecord(item) || typeof item.id !== "string") continue;
    const id = cut(item.id, 40);
    const nodes = Array.isArray(item.nodes) ? item.nodes.filter((n): n is string => typeof n === "string").slice(0, MAX_NODES) : [];
    out.push({ id, label: labelOr(item.label, id), nodes });
  }
  return out;
}

function parseSlots(value: unknown): OutfitSlot[] {
  if (!Array.isArray(value)) return [];
  const out: OutfitSlot[] = [];
  for (const item of value.slice(0, MAX_SLOTS)) {
    if (!isRecord(item) || typeof item.id !== "string" || !Array.isArray(item.variants)) continue;
    const variants = parseVariants(item.variants);
    if (variants.length === 0) continue;
    const id = cut(item.id, 40);
    const wanted = typeof item.default === "string" ? cut(item.default, 40) : undefined;
    const fallback = variants.some((v) => v.id === wanted) ? (wanted as string) : variants[0].id;
    out.push({ id, label: labelOr(item.label, id), default: fallback, variants });
  }
  return out;
}

function parseProps(value: unknown): Partial<Record<DeskColourKey, string>> {
  const out: Partial<Record<DeskColourKey, string>> = {};
  if (!isRecord(value)) return out;
  for (const { key } of DESK_PALETTE) {
    const colour = Object.hasOwn(value, key) ? value[key] : undefined;
    if (typeof colour === "string" && HEX_COLOUR.test(colour)) out[key] = colour;
  }
  return out;
}

function numberIn(value: unknown, lo: number, hi: number): number | undefined {
  return typeof value === "number" && value >= lo && value <= hi ? value : undefined;
}

/** The character extras of a model from its root extras' "vask" value. */
export function parseVaskExtras(vask: unknown): CharacterExtras {
  if (!isRecord(vask)) return { palette: new Map(), derived: new Map(), slots: [], props: {} };
  const extras: { -readonly [K in keyof CharacterExtras]: CharacterExtras[K] } = {
    palette: parsePalette(vask.palette),
    derived: parseDerived(vask.derived),
    slots: parseSlots(vask.slots),
    props: parseProps(vask.props),
  };
  const handLength = numberIn(vask.handLength, 0.01, 1);
  if (handLength !== undefined) extras.handLength = handLength;
  const deskGap = numberIn(vask.deskGap, 0, 2);
  if (deskGap !== undefined) extras.deskGap = deskGap;
  return extras;
}
