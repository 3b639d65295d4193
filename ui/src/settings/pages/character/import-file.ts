// What the character page imports a picked file as: a VRM model under an id made from its name and
// bytes, or a character package under its manifest's id, fully checked before it is sent: in the
// desktop application a package's pictures are also drawn by the painter, at the scale the avatar
// would draw them now, so that a picture the avatar would refuse is refused here. The file is read,
// and a model checked, off the page's thread.
import { wellFormed } from "../../../common/text";
import { LOAD_MESSAGES, PackageError, loadPackage, type CharacterPackage } from "../../../package/package";
import { paintPictures, partPictureJob, type PictureDrawer } from "../../../package/picture-job";
import { rigFit } from "../../../package/rig-fit";
import { resolvePalette } from "../../../package/svg";
import { translateBackEndText, translatePatternText } from "../../../i18n/backend-texts";
import { translate } from "../../../i18n/i18n";
import { readPickedFileOffThread } from "./model-check";
import type { PickedFile, PreparedImport } from "./model-import";

/** The avatar window's side at zoom 1, in CSS pixels (the back end's window definition). */
const AVATAR_SIDE = 460;

/** How the avatar would draw a package now: the painter, and the window's zoom and pixel density. */
export interface AvatarDrawing {
  readonly draw: PictureDrawer;
  readonly zoom: number;
  readonly pixelRatio: number;
}

/** Draws every part as the avatar would, in its default colours; rejects with the painter's refusal. */
async function drawAsTheAvatar(pkg: CharacterPackage, { draw, zoom, pixelRatio }: AvatarDrawing): Promise<void> {
  // The avatar fits the rig in its window, at the window's pixel density.
  const side = AVATAR_SIDE * zoom;
  const job = partPictureJob(pkg, pkg.rig.parts, rigFit(pkg.rig.canvas, side, side) * pixelRatio, resolvePalette(pkg.rig, {}));
  if (job.pictures.length > 0) await paintPictures(draw, job.pictures);
}

/**
 * Reads a picked file as a VRM model or a package; resolves with what to import it as and the bytes
 * to send, or throws with the text to show. With `drawing`, a package's pictures are drawn too.
 */
export async function prepareImport(file: PickedFile, drawing?: AvatarDrawing): Promise<{ prepared: PreparedImport; bytes: Uint8Array }> {
  const reply = await readPickedFileOffThread(file);
  if ("error" in reply) throw new Error(reply.error);
  if ("prepared" in reply) return { prepared: reply.prepared, bytes: reply.bytes };
  const pkg = loadPackage(reply.bytes);
  if (drawing) await drawAsTheAvatar(pkg, drawing);
  const { manifest } = pkg;
  return { prepared: { id: manifest.id, name: wellFormed(manifest.name), nonCommercial: false }, bytes: reply.bytes };
}

/**
 * A failure as the page shows it: translated, with a package's list of faults kept as written but for
 * the painter's refusals, which the back end's texts translate.
 */
export function importErrorText(error: unknown): string {
  if (error instanceof PackageError && error.message.startsWith(LOAD_MESSAGES.invalid)) {
    return [translate(LOAD_MESSAGES.invalid), ...error.message.split("\n").slice(1).map(translatePatternText)].join("\n");
  }
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
  return translateBackEndText(text);
}
