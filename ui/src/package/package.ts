// Loading and validating `.vask` character packages.
import { MAX_JSON_DEPTH, jsonSize } from "../common/json";
import { INPUT_BOUNDS, LIMITS, RIG_MAXIMA } from "./limits";
import { pictureSize } from "./picture-size";
import { ManifestSchema, RigSchema, type Manifest, type PartRecord, type RigDocument } from "./schema";
import { checkSvgSafety } from "./svg";
import { measureSvg } from "./svg-cost";
import { unzipStrict } from "./zip";

export interface CharacterPackage {
  readonly manifest: Manifest;
  readonly rig: RigDocument;
  readonly files: ReadonlyMap<string, Uint8Array>;
}

export const LOAD_MESSAGES = {
  tooLarge: "Character package is too large.",
  damaged: "Character package is damaged or too large.",
  invalid: "Character package is invalid:",
} as const;

/** A failed load; `message` is the text shown to the user. */
export class PackageError extends Error {
  constructor(
    message: string,
    readonly details: readonly string[] = [],
  ) {
    super(message);
    this.name = "PackageError";
  }
}

export type PackageResult = { ok: true; value: CharacterPackage } | { ok: false; messages: string[] };

const IMAGE_EXTENSION = /\.(svg|png|webp)$/i;

type Parsed = { ok: true; value: unknown } | { ok: false; problem: string };

/** The documents' bounds: far above what any real rig holds, and parsed in a fraction of a second. */
const DOCUMENT_BOUNDS = {
  depth: MAX_JSON_DEPTH,
  keysPerObject: INPUT_BOUNDS.mapEntries,
  keys: INPUT_BOUNDS.documentKeys,
  values: INPUT_BOUNDS.documentValues,
};

const BOUND_PROBLEMS: Record<keyof typeof DOCUMENT_BOUNDS, string> = {
  depth: `is nested deeper than ${DOCUMENT_BOUNDS.depth} levels`,
  keysPerObject: `has an object of more than ${DOCUMENT_BOUNDS.keysPerObject} keys`,
  keys: `has more than ${DOCUMENT_BOUNDS.keys} keys`,
  values: `has more than ${DOCUMENT_BOUNDS.values} values`,
};

function parseDocument(bytes: Uint8Array): Parsed {
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return { ok: false, problem: "is not valid JSON" };
  }
  const size = jsonSize(text, DOCUMENT_BOUNDS);
  // Only the bounds DOCUMENT_BOUNDS sets can be passed.
  if (typeof size === "string") return { ok: false, problem: BOUND_PROBLEMS[size as keyof typeof DOCUMENT_BOUNDS] };
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false, problem: "is not valid JSON" };
  }
}

/** What decoding and drawing one part picture costs, or why it is refused. */
type PictureVerdict = { ok: true; pixels: number; elements: number } | { ok: false; reason: string };

function judgePicture(kind: string, bytes: Uint8Array): PictureVerdict {
  let cost: { pixels: number; elements: number };
  if (kind === "svg") {
    const text = new TextDecoder("utf-8").decode(bytes);
    const unsafe = checkSvgSafety(text);
    if (unsafe) return { ok: false, reason: unsafe };
    const measured = measureSvg(text, { elements: INPUT_BOUNDS.svgElements, picturePixels: INPUT_BOUNDS.picturePixels });
    if (!measured.ok) return measured;
    cost = measured.cost;
  } else {
    const size = pictureSize(bytes, kind === "png" ? "png" : "webp");
    if (!size) return { ok: false, reason: "is damaged" };
    cost = { pixels: size.width * size.height, elements: 0 };
  }
  // An SVG's pixels are those of the pictures embedded in it.
  if (cost.pixels > INPUT_BOUNDS.picturePixels) return { ok: false, reason: `is larger than ${INPUT_BOUNDS.picturePixels} pixels` };
  return { ok: true, ...cost };
}

/**
 * Checks every part's picture. The pictures of a package are bounded together too, since every one
 * is decoded whenever the character is drawn anew; once they are over, the rest are not measured.
 */
function checkPictures(parts: readonly PartRecord[], files: ReadonlyMap<string, Uint8Array>, messages: string[]): void {
  const judged = new Set<string>(); // parts often share a picture
  let pixels = 0;
  let elements = 0;
  const over = () => pixels > INPUT_BOUNDS.packagePixels || elements > INPUT_BOUNDS.packageSvgElements;
  for (const part of parts) {
    if (over()) break;
    const bytes = files.get(part.image);
    const kind = IMAGE_EXTENSION.exec(part.image)?.[1].toLowerCase();
    if (!bytes) messages.push(`part "${part.id}": missing image ${part.image}`);
    else if (!kind) messages.push(`part "${part.id}": ${part.image} is not an svg, png or webp`);
    else {
      // A shared picture is judged, counted and named once.
      if (judged.has(part.image)) continue;
      judged.add(part.image);
      const verdict = judgePicture(kind, bytes);
      if (verdict.ok) {
        pixels += verdict.pixels;
        elements += verdict.elements;
      } else messages.push(`${part.image} ${verdict.reason}`);
    }
  }
  if (pixels > INPUT_BOUNDS.packagePixels) messages.push(`pictures together are larger than ${INPUT_BOUNDS.packagePixels} pixels`);
  if (elements > INPUT_BOUNDS.packageSvgElements) messages.push(`pictures together expand to more than ${INPUT_BOUNDS.packageSvgElements} elements`);
}

export function validatePackage(files: ReadonlyMap<string, Uint8Array>): PackageResult {
  const messages: string[] = [];
  let total = 0;
  for (const [name, bytes] of files) {
    total += bytes.length;
    if (bytes.length > LIMITS.imageBytes) messages.push(`${name} is larger than ${LIMITS.imageBytes} bytes`);
  }
  if (total > LIMITS.packageBytes) messages.push("package is too large");

  const docs: unknown[] = [];
  for (const name of ["manifest.json", "rig.json"]) {
    const bytes = files.get(name);
    if (!bytes) {
      messages.push(`missing ${name}`);
      continue;
    }
    if (bytes.length > LIMITS.imageBytes) continue; // already refused above; parsing it could take seconds
    const parsed = parseDocument(bytes);
    if (parsed.ok) docs.push(parsed.value);
    else messages.push(`${name} ${parsed.problem}`);
  }
  if (messages.length) return { ok: false, messages };

  const manifest = ManifestSchema.validate(docs[0]);
  const rig = RigSchema.validate(docs[1]);
  if (!manifest.ok) messages.push(...manifest.messages.map((m) => `manifest.json: ${m}`));
  if (!rig.ok) messages.push(...rig.messages.map((m) => `rig.json: ${m}`));
  if (!manifest.ok || !rig.ok) return { ok: false, messages };

  checkPictures(rig.value.parts, files, messages);
  if (messages.length) return { ok: false, messages };
  return { ok: true, value: { manifest: manifest.value, rig: rig.value, files } };
}

/** Unpacks and validates package bytes; throws PackageError with the user-facing message. */
export function loadPackage(bytes: Uint8Array | ArrayBuffer): CharacterPackage {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (data.length > LIMITS.packageBytes) throw new PackageError(LOAD_MESSAGES.tooLarge);
  let files: Map<string, Uint8Array>;
  try {
    // A file over the per-file limit is refused by its size alone: it is not inflated.
    files = unzipStrict(data, LIMITS.packageBytes, INPUT_BOUNDS.entries, LIMITS.imageBytes);
  } catch {
    throw new PackageError(LOAD_MESSAGES.damaged);
  }
  const result = validatePackage(files);
  if (!result.ok) {
    const shown = result.messages.slice(0, RIG_MAXIMA.messagesShownOnLoad);
    throw new PackageError(`${LOAD_MESSAGES.invalid}\n${shown.join("\n")}`, result.messages);
  }
  return result.value;
}

export { isGlb } from "./glb";
