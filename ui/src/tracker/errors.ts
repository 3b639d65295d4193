// The error texts the tracker puts in its status, in English; the settings page translates them.

/**
 * The two model bundles: embedded when the build found them, else read from the data folder's
 * "mediapipe" folder, which is where a user puts them. "{0}" is that folder, as the application
 * names it when it answers that a bundle is missing.
 */
export const MODEL_MISSING_TEXTS = Object.freeze({
  "face_landmarker.task":
    "The face tracking model is missing. Download face_landmarker.task from MediaPipe's face landmarker page, put it in the mediapipe folder of Vellora's data folder ({0}), then switch Track my face off and on.",
  "gesture_recognizer.task":
    "The hand tracking model is missing. Download gesture_recognizer.task from MediaPipe's gesture recognizer page, put it in the mediapipe folder of Vellora's data folder ({0}), then switch Track my face off and on.",
});
export type ModelFile = keyof typeof MODEL_MISSING_TEXTS;

/** The folder named when the application does not say (a page preview has no data folder). */
export const USUAL_MODEL_FOLDER = "~/.local/share/app.vellora.desktop/mediapipe/";

/** A bundle that is not there, with the folder to put it in. */
export class ModelMissingError extends Error {
  constructor(file: ModelFile, folder: string) {
    super(MODEL_MISSING_TEXTS[file].replace("{0}", () => folder));
  }
}

export function isModelMissing(error: unknown): boolean {
  return error instanceof ModelMissingError;
}

export const OUTPUT_ERROR_PREFIX = "Could not use the chosen output: ";
/** The web engine plays Web Audio on the system's default output only. */
export const NO_OUTPUT_CHOICE = "This system plays the changed voice on the default output only.";

const BY_NAME: Readonly<Record<string, string>> = {
  NotAllowedError: "Access was blocked. Allow apps to use this device in your desktop's privacy settings.",
  NotFoundError: "No such device is connected.",
  OverconstrainedError: "No such device is connected.",
  NotReadableError: "The device is in use by another application.",
};

function isDomError(error: unknown): error is { name: string; message: string } {
  if (typeof DOMException !== "undefined" && error instanceof DOMException) return true;
  // WebKit raises OverconstrainedError as a class of its own rather than a DOMException.
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "OverconstrainedError";
}

export function deviceErrorText(error: unknown): string {
  if (isDomError(error)) return BY_NAME[error.name] ?? String(error.message);
  if (error instanceof Error) return error.message;
  return String(error);
}
