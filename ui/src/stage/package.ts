// Loading and validating `.vask` character packages.
import { LIMITS, RIG_MAXIMA } from "./limits";
import { ManifestSchema, RigSchema, type Manifest, type RigDocument } from "./schema";
import { checkSvgSafety } from "./svg";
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

function parseJson(bytes: Uint8Array): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes)) };
  } catch {
    return { ok: false };
  }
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
    const parsed = parseJson(bytes);
    if (parsed.ok) docs.push(parsed.value);
    else messages.push(`${name} is not valid JSON`);
  }
  if (messages.length) return { ok: false, messages };

  const manifest = ManifestSchema.validate(docs[0]);
  const rig = RigSchema.validate(docs[1]);
  if (!manifest.ok) messages.push(...manifest.messages.map((m) => `manifest.json: ${m}`));
  if (!rig.ok) messages.push(...rig.messages.map((m) => `rig.json: ${m}`));
  if (!manifest.ok || !rig.ok) return { ok: false, messages };

  const lenient = new TextDecoder("utf-8");
  const svgVerdicts = new Map<string, string | undefined>(); // parts often share a picture
  for (const part of rig.value.parts) {
    const bytes = files.get(part.image);
    if (!bytes) messages.push(`part "${part.id}": missing image ${part.image}`);
    else if (!IMAGE_EXTENSION.test(part.image)) messages.push(`part "${part.id}": ${part.image} is not an svg, png or webp`);
    else if (/\.svg$/i.test(part.image)) {
      if (!svgVerdicts.has(part.image)) svgVerdicts.set(part.image, checkSvgSafety(lenient.decode(bytes)));
      const reason = svgVerdicts.get(part.image);
      if (reason) messages.push(`${part.image} ${reason}`);
    }
  }
  if (messages.length) return { ok: false, messages };
  return { ok: true, value: { manifest: manifest.value, rig: rig.value, files } };
}

/** Unpacks and validates package bytes; throws PackageError with the user-facing message. */
export function loadPackage(bytes: Uint8Array | ArrayBuffer): CharacterPackage {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (data.length > LIMITS.packageBytes) throw new PackageError(LOAD_MESSAGES.tooLarge);
  let files: Map<string, Uint8Array>;
  try {
    files = unzipStrict(data, LIMITS.packageBytes);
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

/** True for a single-file glTF model (a 3D character) rather than a package. */
export function isGlb(bytes: Uint8Array | ArrayBuffer): boolean {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  return b.length > 12 && b[0] === 0x67 && b[1] === 0x6c && b[2] === 0x54 && b[3] === 0x46;
}
