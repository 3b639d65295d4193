// What frame processing needs of the vision models, as plain records: the MediaPipe tasks sit
// behind it in the page, a stand-in fed with recorded landmarks and blendshapes in tests.

import type { Point } from "./hands";

export interface FaceObservation {
  /** Blendshape category name to score. */
  blendshapes: ReadonlyMap<string, number>;
  /** The facial transformation matrix, 16 numbers, as the landmarker gives it. */
  matrix?: ArrayLike<number>;
  /** Normalised face landmarks; 234 and 454 are the cheek edges. */
  landmarks?: readonly Point[];
}

export interface HandsObservation {
  /** Landmark 0 of every hand found. */
  wrists: readonly Point[];
  /** Top gesture category of the first hand, or "None". */
  gesture: string;
}

export type VideoSource = TexImageSource;

export interface FaceDetector {
  /** The face in the frame at time stamp `t` (ms, strictly increasing), or null without one. */
  detect(video: VideoSource, t: number): FaceObservation | null;
}

export interface HandsDetector {
  detect(video: VideoSource, t: number): HandsObservation;
}

export interface Detectors {
  face: FaceDetector;
  hands: HandsDetector | null;
}

export type LoadDetectors = () => Promise<Detectors>;
