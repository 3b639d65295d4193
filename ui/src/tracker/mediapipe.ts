// The MediaPipe face landmarker and gesture recognizer behind the detector interface. The runtime
// is served from the embedded assets under /mediapipe/, the two model bundles from there too when
// the build embedded them, else from the data folder's "mediapipe" folder.

import { FaceLandmarker, FilesetResolver, GestureRecognizer } from "@mediapipe/tasks-vision";
import type { Detectors, FaceObservation, HandsObservation, VideoSource } from "./detector";
import { ModelMissingError, USUAL_MODEL_FOLDER, type ModelFile } from "./errors";
import { NO_GESTURE } from "./gestures";
import { isZip } from "./model-file";

const BASE = "/mediapipe";

/**
 * The model bundle's bytes. The application answers a missing bundle with 404 and the folder it
 * reads bundles from; a page preview's server answers it with a page, which is not a ZIP archive.
 * MediaPipe would stall on those bytes, so both get the text that says where to put the file.
 */
async function readModel(file: ModelFile): Promise<Uint8Array> {
  const response = await fetch(`${BASE}/${file}`);
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (!response.ok || !isZip(bytes)) throw new ModelMissingError(file, modelFolderOf(response));
  return bytes;
}

/** The folder the application names (percent-encoded: header values are Latin-1). */
function modelFolderOf(response: Response): string {
  const named = response.headers.get("x-vask-model-folder");
  if (!named) return USUAL_MODEL_FOLDER;
  try {
    return decodeURIComponent(named);
  } catch {
    return USUAL_MODEL_FOLDER;
  }
}

export async function loadMediaPipe(): Promise<Detectors> {
  const fileset = await FilesetResolver.forVisionTasks(`${BASE}/wasm`);
  // Both bundles are read before either task is made: a missing one leaves nothing half built, and
  // the camera's next start looks for it again.
  const faceModel = await readModel("face_landmarker.task");
  const gestureModel = await readModel("gesture_recognizer.task");
  const faceTask = await FaceLandmarker.createFromOptions(fileset, {
    baseOptions: { modelAssetBuffer: faceModel, delegate: "GPU" },
    runningMode: "VIDEO",
    numFaces: 1,
    outputFaceBlendshapes: true,
    outputFacialTransformationMatrixes: true,
  });
  let gestureTask: GestureRecognizer;
  try {
    gestureTask = await GestureRecognizer.createFromOptions(fileset, {
      baseOptions: { modelAssetBuffer: gestureModel, delegate: "GPU" },
      runningMode: "VIDEO",
      numHands: 2,
    });
  } catch (error) {
    faceTask.close();
    throw error;
  }
  return {
    face: {
      detect(video: VideoSource, t: number): FaceObservation | null {
        const result = faceTask.detectForVideo(video, t);
        const shapes = result.faceBlendshapes?.[0]?.categories;
        if (!shapes || shapes.length === 0) return null;
        return {
          blendshapes: new Map(shapes.map((c) => [c.categoryName, c.score])),
          matrix: result.facialTransformationMatrixes?.[0]?.data,
          landmarks: result.faceLandmarks?.[0],
        };
      },
    },
    hands: {
      detect(video: VideoSource, t: number): HandsObservation {
        const result = gestureTask.recognizeForVideo(video, t);
        const wrists = (result.landmarks ?? []).filter((hand) => hand.length > 0).map((hand) => hand[0]);
        return { wrists, gesture: result.gestures?.[0]?.[0]?.categoryName ?? NO_GESTURE };
      },
    },
  };
}
