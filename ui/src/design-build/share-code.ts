// The one-line share code of a design: "VL1." and the base64url form of the design's compact JSON.
import { parseJsonBounded } from "../common/json";
import { normalizeDesign, type DesignSpec } from "./design-model";

const PREFIX = "VL1.";
export const MAX_SHARE_CODE_LENGTH = 4000;
const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const SIX_BITS = new Map([...ALPHABET].map((c, i) => [c, i]));

export function encodeDesignCode(spec: unknown): string {
  const bytes = new TextEncoder().encode(JSON.stringify(normalizeDesign(spec)));
  return PREFIX + toBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_");
}

/** The design a share code holds, or null for anything that is not a usable code. */
export function decodeDesignCode(text: unknown): DesignSpec | null {
  if (typeof text !== "string") return null;
  const code = text.trim();
  if (!code.startsWith(PREFIX) || code.length > MAX_SHARE_CODE_LENGTH) return null;
  const bytes = forgivingBase64(code.slice(PREFIX.length).replace(/-/g, "+").replace(/_/g, "/"));
  if (!bytes) return null;
  let json: string;
  try {
    json = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
  let value: unknown;
  try {
    value = parseJsonBounded(json);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  return normalizeDesign(value);
}

function toBase64(bytes: Uint8Array): string {
  let out = "";
  for (let i = 0; i < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    const chars = Math.min(4, Math.ceil(((bytes.length - i) * 8) / 6));
    for (let k = 0; k < chars; k++) out += ALPHABET[(n >> (18 - 6 * k)) & 63];
  }
  return out;
}

/** Base64 as the web platform's forgiving decoder reads it: white space ignored, padding optional. */
function forgivingBase64(text: string): Uint8Array | null {
  let data = text.replace(/[\t\n\f\r ]/g, "");
  if (data.length % 4 === 0) data = data.replace(/={1,2}$/, "");
  if (data.length % 4 === 1) return null;
  const out = new Uint8Array(Math.floor((data.length * 6) / 8));
  let buffer = 0;
  let bits = 0;
  let at = 0;
  for (const c of data) {
    const v = SIX_BITS.get(c);
    if (v === undefined) return null;
    buffer = ((buffer << 6) | v) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[at++] = (buffer >> bits) & 0xff;
    }
  }
  return out;
}
