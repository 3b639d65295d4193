// What the settings pages read of a GLB file before importing or reopening it: the VRM meta (name,
// author, commercial use), the design a designed character carries, and the id of an imported model.
import { NOT_VRM } from "../../../avatar3d/model-check";
import { cutText } from "../../../bridge/config";
import { parseJsonBounded } from "../../../common/json";
import { wellFormed } from "../../../common/text";

export { NOT_VRM };

const GLTF_MAGIC = 0x46546c67;
const JSON_CHUNK = 0x4e4f534a;
const MAX_JSON_CHUNK = 32 * 1024 * 1024;
const META_TEXT = 60;

export interface VrmMeta {
  name: string;
  author: string;
  /** null when the model does not say. */
  commercialUse: boolean | null;
}

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The glTF document of a GLB's first chunk, or null when the bytes are not a readable GLB. */
function glbDocument(bytes: Uint8Array): Json | null {
  if (bytes.length < 20) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (view.getUint32(0, true) !== GLTF_MAGIC || view.getUint32(16, true) !== JSON_CHUNK) return null;
  const length = view.getUint32(12, true);
  if (length > MAX_JSON_CHUNK || 20 + length > bytes.length) return null;
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes.subarray(20, 20 + length));
  } catch {
    return null;
  }
  try {
    const document: unknown = parseJsonBounded(text);
    return isObject(document) ? document : null;
  } catch {
    return null;
  }
}

// A JSON escape can hold a lone surrogate, which no header or file name can carry.
function metaText(value: unknown): string {
  return typeof value === "string" ? cutText(wellFormed(value).trim(), META_TEXT) : "";
}

function path(document: Json, ...keys: string[]): unknown {
  let at: unknown = document;
  for (const key of keys) at = isObject(at) ? at[key] : undefined;
  return at;
}

/** The name, author and commercial-use permission of a read glTF document; throws the "not a VRM" text. */
export function vrmMetaOf(document: Json): VrmMeta {
  const vrm1 = path(document, "extensions", "VRMC_vrm", "meta");
  if (isObject(vrm1)) {
    const usage = vrm1.commercialUsage;
    return {
      name: metaText(vrm1.name),
      author: metaText(Array.isArray(vrm1.authors) ? vrm1.authors[0] : undefined),
      commercialUse: usage === "personalNonProfit" ? false : usage === "personalProfit" || usage === "corporation" ? true : null,
    };
  }
  const vrm0 = path(document, "extensions", "VRM", "meta");
  if (isObject(vrm0)) {
    const usage = vrm0.commercialUssageName;
    return {
      name: metaText(vrm0.title),
      author: metaText(vrm0.author),
      commercialUse: usage === "Disallow" ? false : usage === "Allow" ? true : null,
    };
  }
  throw new Error(NOT_VRM);
}

/** The design a character made in the designer carries, or null; never throws. */
export function readDesignFromGlb(bytes: Uint8Array): Json | null {
  const document = glbDocument(bytes);
  if (!document) return null;
  const design = path(document, "extras", "vask", "design");
  return isObject(design) ? design : null;
}

function importSlug(name: string): string {
  const slug = name
    .toLowerCase()
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 32);
  return slug || "model";
}

/** 32-bit FNV-1a over the bytes, then over the byte length: the same file always hashes the same. */
function fnv1a(bytes: Uint8Array): number {
  let h = 2166136261;
  for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 16777619);
  return Math.imul(h ^ (bytes.length >>> 0), 16777619) >>> 0;
}

/** The id of an imported VRM model: the same model under the same name always gets the same id. */
export function vrmImportId(name: string, bytes: Uint8Array): string {
  return `vrm.${importSlug(name)}-${fnv1a(bytes).toString(16).padStart(8, "0")}`;
}
