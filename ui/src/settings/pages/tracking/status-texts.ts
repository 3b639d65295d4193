// The texts of the Face and voice page that depend on what happened: the tracker's status, the
// camera preview's and microphone test's errors, and the test's level.

import { translateBackEndText } from "../../../i18n/backend-texts";
import type { TrackerStatus } from "../../../tracker";
import type { NoteKind } from "../../widgets";

export type Translate = (text: string, ...values: unknown[]) => string;

export interface StatusNote {
  kind?: NoteKind;
  /** Already translated. */
  text: string;
}

export function cameraNote(status: TrackerStatus | null, t: Translate): StatusNote {
  if (status?.camera === "error") {
    // A model error names the folder the application reads: translated around the folder.
    return { kind: "bad", text: status.cameraError ? translateBackEndText(status.cameraError) : t("The camera could not be started.") };
  }
  if (status?.camera === "on" && status.face) {
    const tracking = t("Tracking your face at {0} frames a second.", status.fps);
    return { kind: "ok", text: status.hands > 0 ? `${tracking} ${t("Hands in view: {0}.", status.hands)}` : tracking };
  }
  if (status?.camera === "on") return { kind: "warn", text: t("The camera is on but no face is in view.") };
  return { text: t("Starting the camera…") };
}

/**
 * Null while the microphone is starting or no status has come yet. `outputChoice`: the voice can be
 * sent to a chosen output here; where it cannot, the note says where it really plays.
 */
export function microphoneNote(status: TrackerStatus | null, voice: boolean, outputChoice: boolean, t: Translate): StatusNote | null {
  if (status?.mic === "error") return { kind: "bad", text: t(status.micError || "The microphone could not be started.") };
  if (status?.mic !== "on") return null;
  const output = outputChoice ? " and your changed voice is playing to the chosen output" : " and your changed voice is playing to the default output";
  const playing = voice && status.voice ? t(output) : "";
  return { kind: "ok", text: `${t("The microphone is on")}${playing}.` };
}

export type PreviewDevice = "camera" | "microphone";

const NOT_FOUND = { camera: "That camera was not found. Is it plugged in?", microphone: "That microphone was not found. Is it plugged in?" };

const PREVIEW_ERRORS: Readonly<Record<string, Readonly<Record<PreviewDevice, string>>>> = {
  NotFoundError: NOT_FOUND,
  OverconstrainedError: NOT_FOUND,
  NotReadableError: {
    camera: "Another program is using the camera. Close it and try again.",
    microphone: "Another program is using the microphone. Close it and try again.",
  },
  NotAllowedError: {
    camera: "The desktop is not letting apps use the camera. Allow it in the desktop's settings, under Privacy, Camera.",
    microphone: "The desktop is not letting apps use the microphone. Allow it in the desktop's settings, under Privacy, Microphone.",
  },
};

const PREVIEW_FAILED: Readonly<Record<PreviewDevice, string>> = {
  camera: "The camera could not be started.",
  microphone: "The microphone could not be started.",
};

/** English; by the error's name (WebKit's OverconstrainedError is not a DOMException, so any named error counts). */
export function previewErrorText(error: unknown, device: PreviewDevice): string {
  const name = typeof error === "object" && error !== null ? (error as { name?: unknown }).name : undefined;
  const texts = typeof name === "string" && Object.hasOwn(PREVIEW_ERRORS, name) ? PREVIEW_ERRORS[name] : null;
  return texts ? texts[device] : PREVIEW_FAILED[device];
}

/** The microphone test's level from one block of samples: a peak of 0.625 fills the bar. */
export function testLevel(samples: ArrayLike<number>): number {
  let peak = 0;
  for (let i = 0; i < samples.length; i++) peak = Math.max(peak, Math.abs(samples[i]));
  return Math.min(1, 1.6 * peak);
}

export function levelAdvice(level: number): string {
  if (level > 0.9) return "Too loud: move back a little or lower the microphone's volume.";
  if (level > 0.08) return "That sounds right.";
  return "Say something. If the bar does not move, pick another microphone.";
}
