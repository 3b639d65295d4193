// One camera frame at a time: face parameters, hand positions and gestures, with their filters and
// the frame counters of the status.

import type { TrackingSettings } from "../bridge";
import type { Detectors, VideoSource } from "./detector";
import { mapFace } from "./face-map";
import { GestureTracker } from "./gestures";
import { handsFromValues, handValues, pickHands, type FaceReference } from "./hands";
import { headPose, type HeadPose } from "./head-pose";
import { faceFilterBank, handFilterBank } from "./one-euro";
import { inactiveFrame, type TrackerStatus, type TrackingFrame } from "./records";

/** The video element as frame processing reads it. */
export interface VideoFrameSource {
  readonly readyState: number;
  readonly currentTime: number;
  readonly videoWidth: number;
  readonly videoHeight: number;
}

export interface FrameOutputs {
  emit(frame: TrackingFrame): void;
  /** A held gesture, lower-cased ("thumb_up"). */
  raiseGesture(name: string): void;
  /** Page clock in milliseconds. */
  now(): number;
}

const HAVE_CURRENT_DATA = 2;
const FACE_REFERENCE_MAX_AGE_MS = 1000;
// Cheek edges in the face landmark mesh.
const CHEEK_LEFT = 234;
const CHEEK_RIGHT = 454;

export class FrameProcessor {
  /** The last raw head pose, for calibration. */
  lastPose: HeadPose = { yaw: 0, pitch: 0, roll: 0 };
  faceActive = false;
  handsActive = false;
  /** Frames processed since the last status tick. */
  framesCounted = 0;

  private faceRef: FaceReference | null = null;
  private lastVideoTime = -1;
  private lastStamp = 0;
  private handFrames = 0;
  private readonly faceBank = faceFilterBank();
  private readonly handBank = handFilterBank();
  private readonly gestures = new GestureTracker();

  constructor(
    private readonly status: TrackerStatus,
    private readonly out: FrameOutputs,
  ) {}

  process(video: VideoFrameSource & VideoSource, settings: TrackingSettings, detectors: Detectors | null): void {
    if (this.status.camera !== "on" || !detectors) return;
    if (video.readyState < HAVE_CURRENT_DATA || video.currentTime === this.lastVideoTime) return;
    this.lastVideoTime = video.currentTime;

    // MediaPipe needs strictly increasing time stamps.
    const t = Math.max(this.out.now(), this.lastStamp + 1);
    const dt = this.lastStamp > 0 ? (t - this.lastStamp) / 1000 : 0.033;
    this.lastStamp = t;
    this.framesCounted += 1;

    this.processFace(video, t, dt, settings, detectors);
    if (settings.hands && detectors.hands) {
      this.handFrames += 1;
      if (this.handFrames % 2 === 0) this.processHands(video, t, dt * 2, settings, detectors);
    } else if (this.handsActive) {
      // Hands switched off while shown: let the character's hands go back to the desk.
      this.handsActive = false;
      this.status.hands = 0;
      this.out.emit(inactiveFrame("hands"));
    }
  }

  /** The camera stopped: send the inactive frames the avatar is waiting for and forget the filters. */
  stop(): void {
    if (this.faceActive) this.out.emit(inactiveFrame("face"));
    if (this.handsActive) this.out.emit(inactiveFrame("hands"));
    this.faceActive = false;
    this.handsActive = false;
    this.faceBank.reset();
    this.handBank.reset();
  }

  private processFace(video: VideoSource, t: number, dt: number, settings: TrackingSettings, detectors: Detectors): void {
    const face = detectors.face.detect(video, t);
    if (face) {
      const pose = headPose(face.matrix);
      this.lastPose = pose;
      const left = face.landmarks?.[CHEEK_LEFT];
      const right = face.landmarks?.[CHEEK_RIGHT];
      if (left && right) {
        this.faceRef = { x: (left.x + right.x) / 2, y: (left.y + right.y) / 2, w: Math.abs(left.x - right.x), at: t };
      }
      const params = mapFace(face.blendshapes, pose, {
        mirror: settings.mirror,
        neutral: settings.neutral,
        skipMouth: settings.mic && settings.lipSync,
      });
      this.out.emit({ source: "face", active: true, params: this.faceBank.apply(params, dt) });
      this.faceActive = true;
      this.status.face = true;
    } else if (this.faceActive) {
      this.out.emit(inactiveFrame("face"));
      this.faceActive = false;
      this.status.face = false;
      this.faceBank.reset();
    }
  }

  private processHands(video: VideoSource & VideoFrameSource, t: number, dt: number, settings: TrackingSettings, detectors: Detectors): void {
    const found = detectors.hands!.detect(video, t);
    this.status.hands = found.wrists.length;
    const ref = this.faceRef && t - this.faceRef.at < FACE_REFERENCE_MAX_AGE_MS ? this.faceRef : null;
    const aspect = video.videoWidth > 0 && video.videoHeight > 0 ? video.videoWidth / video.videoHeight : 4 / 3;
    const sides = pickHands(found.wrists, settings.mirror, ref, aspect);
    const hands = handsFromValues(sides, this.handBank.apply(handValues(sides), dt));
    const active = sides.left !== undefined || sides.right !== undefined;
    if (active || this.handsActive) this.out.emit({ source: "hands", active, params: {}, hands });
    this.handsActive = active;

    const raised = this.gestures.update(found.gesture, this.out.now());
    if (raised) this.out.raiseGesture(raised);
  }
}
