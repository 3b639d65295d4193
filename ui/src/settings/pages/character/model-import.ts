// What a picked VRM model is imported as: checked as the stage will check it, named from its meta
// or its file name, under an id made from the name and the bytes. Free of the page, so that it runs
// in a worker.
import { documentProblem, NOT_VRM, readModelDocument } from "../../../avatar3d/model-check";
import { cutText } from "../../../bridge/config";
import { isGlb } from "../../../package/glb";
import { vrmImportId, vrmMetaOf } from "./glb-meta";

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

/**
 * Reads a VRM model's bytes for import; throws with the text to show. The document is read within
 * the check's limits, then checked as the stage checks a model before it loads one: a model it
 * would refuse is not imported.
 */
export function prepareModelImport(fileName: string, bytes: Uint8Array): PreparedImport {
  const read = readModelDocument(bytes, NOT_VRM);
  if (typeof read === "string") throw new Error(read);
  const meta = vrmMetaOf(read.doc);
  const problem = documentProblem(read);
  if (problem !== undefined) throw new Error(problem);
  const name = meta.name || nameFromFile(fileName);
  return { id: vrmImportId(name, bytes), name, nonCommercial: meta.commercialUse === false };
}

/** A file the user picked: a File, or a stand-in in tests. */
export interface PickedFile {
  readonly name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/**
 * What reading a picked file gives the page: its bytes (handed over without a copy) and, for a VRM
 * model, what to import it as or why not. Any other file is left to the page.
 */
export type PickedFileReply = { bytes: Uint8Array } & ({ prepared: PreparedImport } | { error: string } | { other: true });

/** Reads a picked file and checks it when it is a VRM model; what the worker answers with. */
export async function answerPickedFile(file: PickedFile): Promise<PickedFileReply> {
  let bytes = new Uint8Array(0);
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
    return isGlb(bytes) ? { bytes, prepared: prepareModelImport(file.name, bytes) } : { bytes, other: true };
  } catch (error) {
    return { bytes, error: error instanceof Error ? error.message : String(error) };
  }
}
