// Detectors that replay recorded observations instead of running the models: tests, the
// end-to-end tracker page and the benchmark drive frame processing with them.

import type { Detectors, FaceObservation, HandsObservation } from "../detector";

export interface Recording {
  faces: readonly (FaceObservation | null)[];
  hands: readonly HandsObservation[];
}

/** Replays the recording in a loop; `stamps` keeps the time stamps each detector was called with. */
export function recordedDetectors(recording: Recording): Detectors & { stamps: { face: number[]; hands: number[] } } {
  const stamps = { face: [] as number[], hands: [] as number[] };
  return {
    stamps,
    face: {
      detect: (_video, t) => {
        stamps.face.push(t);
        return recording.faces.length ? recording.faces[(stamps.face.length - 1) % recording.faces.length] : null;
      },
    },
    hands: {
      detect: (_video, t) => {
        stamps.hands.push(t);
        const n = recording.hands.length;
        return n ? recording.hands[(stamps.hands.length - 1) % n] : { wrists: [], gesture: "None" };
      },
    },
  };
}

/** A face looking a little to one side, smiling, with both cheek landmarks. */
export function sampleFace(yaw = 0.2): FaceObservation {
  const c = Math.cos(yaw);
  const s = Math.sin(yaw);
  const landmarks = Array.from({ length: 478 }, () => ({ x: 0.5, y: 0.4 }));
  landmarks[234] = { x: 0.4, y: 0.4 };
  landmarks[454] = { x: 0.6, y: 0.4 };
  return {
    blendshapes: new Map([
      ["eyeBlinkLeft", 0.1],
      ["eyeBlinkRight", 0.1],
      ["jawOpen", 0.3],
      ["mouthSmileLeft", 0.6],
      ["mouthSmileRight", 0.6],
    ]),
    matrix: [c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, -40, 1],
    landmarks,
  };
}
