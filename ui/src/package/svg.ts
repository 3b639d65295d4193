// SVG part images: the text filter for unsafe content and the palette colour templates.
import { clamp } from "../common/math";

// No two neighbouring quantifiers may match the same character: a backtracking engine would then
// retry a long run of white space from every split point, which turns quadratic.
const UNSAFE: readonly [RegExp, string][] = [
  [/<\s*script/i, "contains <script>"],
  [/<\s*foreignObject/i, "contains <foreignObject>"],
  [/\son\w+\s*=/i, "contains an event handler attribute"],
  [/(?:href|src)\s*=\s*["']\s*(?:http:|https:|\/\/|javascript:|data:(?!image\/))/i, "references external content"],
  [/@import|url\(\s*(?:["']\s*)?(?:http:|https:|\/\/)/i, "references external styles"],
  [/<!ENTITY/i, "declares an XML entity"],
];

/**
 * Returns why an SVG text is refused, or undefined when it passes. This is only a first filter:
 * part images are always decoded as pictures, never inserted into the document.
 */
export function checkSvgSafety(svg: string): string | undefined {
  for (const [pattern, reason] of UNSAFE) if (pattern.test(svg)) return reason;
  return undefined;
}

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;
const MISSING_COLOUR = "#ff00ff";

/** Darkens (amount < 0) or lightens (amount > 0) a #rrggbb colour. */
export function shadeColor(colour: string, amount: number): string {
  if (!HEX_COLOUR.test(colour)) return colour;
  const a = clamp(Number.isFinite(amount) ? amount : 0, -1, 1);
  let out = "#";
  for (let i = 1; i < 7; i += 2) {
    const c = parseInt(colour.slice(i, i + 2), 16);
    const v = Math.round(a < 0 ? c * (1 + a) : c + (255 - c) * a);
    out += v.toString(16).padStart(2, "0");
  }
  return out;
}

const TEMPLATE = /\{\{\s*([\w.-]+)\s*(?:\|\s*(darken|lighten)\s*:\s*([\d.]+)\s*)?\}\}/g;

/** Fills {{key}}, {{key|darken:x}} and {{key|lighten:x}} templates with palette colours. */
export function applyPalette(svg: string, colours: Readonly<Record<string, string>>): string {
  return svg.replace(TEMPLATE, (whole, key: string, op: string | undefined, amount: string | undefined) => {
    const colour = Object.hasOwn(colours, key) ? colours[key] : MISSING_COLOUR;
    if (!op) return colour;
    const x = Number(amount);
    if (!Number.isFinite(x)) return whole;
    return shadeColor(colour, op === "darken" ? -x : x);
  });
}

/** The working colours of a rig: a valid saved override per palette key, else the key's default. */
export function resolvePalette(
  rig: { palette: Readonly<Record<string, { default: string }>> },
  overrides?: Readonly<Record<string, unknown>> | null,
): Record<string, string> {
  const out: Record<string, string> = {};
  const saved = overrides && typeof overrides === "object" ? overrides : {};
  for (const [key, entry] of Object.entries(rig.palette)) {
    const o = Object.hasOwn(saved, key) ? saved[key] : undefined;
    out[key] = typeof o === "string" && HEX_COLOUR.test(o) ? o : entry.default;
  }
  return out;
}
