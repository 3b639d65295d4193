// What the character page imports a picked file as: a VRM model under an id made from its name and
// bytes, or a character package under its manifest's id, fully checked before it is sent. The file is
// read, and a model checked, off the page's thread.
import { wellFormed } from "../../../common/text";
import { LOAD_MESSAGES, PackageError, loadPackage } from "../../../package/package";
import { translateBackEndText } from "../../../i18n/backend-texts";
import { translate } from "../../../i18n/i18n";
import { readPickedFileOffThread } from "./model-check";
import type { PickedFile, PreparedImport } from "./model-import";

/** Reads a picked file as a VRM model or a package; resolves with what to import it as and the bytes to send, or throws with the text to show. */
export async function prepareImport(file: PickedFile): Promise<{ prepared: PreparedImport; bytes: Uint8Array }> {
  const reply = await readPickedFileOffThread(file);
  if ("error" in reply) throw new Error(reply.error);
  if ("prepared" in reply) return { prepared: reply.prepared, bytes: reply.bytes };
  const { manifest } = loadPackage(reply.bytes);
  return { prepared: { id: manifest.id, name: wellFormed(manifest.name), nonCommercial: false }, bytes: reply.bytes };
}

/** A failure as the page shows it: translated, with a package's list of faults kept as written. */
export function importErrorText(error: unknown): string {
  if (error instanceof PackageError && error.message.startsWith(LOAD_MESSAGES.invalid)) {
    return [translate(LOAD_MESSAGES.invalid), ...error.message.split("\n").slice(1)].join("\n");
  }
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
  return translateBackEndText(text);
}
