// What the character page imports a picked file as: a VRM model under an id made from its name and
// bytes, or a character package under its manifest's id, fully checked before it is sent.
import { glbProblem, UNREADABLE } from "../../../avatar3d/glb-check";
import { cutText } from "../../../bridge/config";
import { wellFormed } from "../../../common/text";
import { LOAD_MESSAGES, PackageError, isGlb, loadPackage } from "../../../package/package";
import { translateBackEndText } from "../../../i18n/backend-texts";
import { translate } from "../../../i18n/i18n";
import { readVrmMeta, vrmImportId } from "./glb-meta";

export interface PreparedImport {
  id: string;
  name: string;
  /** The model's licence forbids commercial use (the import still goes ahead). */
  nonCommercial: boolean;
}

const NAME_FROM_FILE = 60;

/** The file name without a final ".vrm" (any case), cut to 60; "3D character" when nothing is left. */
export function nameFromFile(fileName: string): string {
  return cutText(fileName.replace(/\.vrm$/i, ""), NAME_FROM_FILE) || "3D character";
}

/** Reads a picked file's bytes as a VRM model or a package; throws with the text to show. */
export function prepareImport(fileName: string, bytes: Uint8Array): PreparedImport {
  if (isGlb(bytes)) {
    const meta = readVrmMeta(bytes);
    // The stage checks a model the same way before it loads one: a model it would refuse is not imported.
    if (glbProblem(bytes) !== undefined) throw new Error(UNREADABLE);
    const name = meta.name || nameFromFile(fileName);
    return { id: vrmImportId(name, bytes), name, nonCommercial: meta.commercialUse === false };
  }
  const { manifest } = loadPackage(bytes);
  return { id: manifest.id, name: wellFormed(manifest.name), nonCommercial: false };
}

/** A failure as the page shows it: translated, with a package's list of faults kept as written. */
export function importErrorText(error: unknown): string {
  if (error instanceof PackageError && error.message.startsWith(LOAD_MESSAGES.invalid)) {
    return [translate(LOAD_MESSAGES.invalid), ...error.message.split("\n").slice(1)].join("\n");
  }
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
  return translateBackEndText(text);
}
