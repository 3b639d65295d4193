// Face blendshape scores and head pose to the character's standard parameters.

import { clamp } from "../common/math";
import { HEAD_RANGES, type HeadPose } from "./head-pose";

export type BlendshapeScores = ReadonlyMap<string, number>;

export interface FaceMapOptions {
  mirror: boolean;
  neutral: HeadPose;
  /** The microphone owns mouthOpen and mouthWide (lip sync on). */
  skipMouth: boolean;
}

/** Gaze dead zone: small looks stay centred, the rest is stretched to the full range. */
function gaze(x: number): number {
  const outside = Math.abs(x) < 0.1 ? 0 : x - Math.sign(x) * 0.1;
  return clamp(outside * 2.2, -1, 1);
}

export function mapFace(scores: BlendshapeScores, pose: HeadPose, options: FaceMapOptions): Record<string, number> {
  const s = (name: string) => scores.get(name) ?? 0;
  // Blendshape sides are the subject's; with the picture mirrored the subject's left is on screen left.
  const [A, B] = options.mirror ? ["Left", "Right"] : ["Right", "Left"];
  const sign = options.mirror ? 1 : -1;

  const yaw = (pose.yaw - options.neutral.yaw) * sign;
  const roll = (pose.roll - options.neutral.roll) * sign;
  const pitch = pose.pitch - options.neutral.pitch;

  const open = (side: string) => clamp(1 - (s("eyeBlink" + side) - 0.12) / 0.5, 0, 1);
  const a = open(A);
  const b = open(B);
  // Nearly equal eyes share their mean; a clear wink keeps the closed eye and opens the other fully.
  const wink = clamp((Math.abs(a - b) - 0.15) / 0.25, 0, 1);
  const mean = (a + b) / 2;
  const eyeOpenL = mean + ((a > b ? 1 : a) - mean) * wink;
  const eyeOpenR = mean + ((b > a ? 1 : b) - mean) * wink;

  const lookOut = (s("eyeLookOut" + A) + s("eyeLookIn" + B)) / 2;
  const lookIn = (s("eyeLookIn" + A) + s("eyeLookOut" + B)) / 2;
  const up = (s("eyeLookUpLeft") + s("eyeLookUpRight")) / 2;
  const down = (s("eyeLookDownLeft") + s("eyeLookDownRight")) / 2;

  const smile = (s("mouthSmileLeft") + s("mouthSmileRight")) / 2;
  const frown = (s("mouthFrownLeft") + s("mouthFrownRight")) / 2;
  const brow = (side: string) =>
    clamp(
      (s("browOuterUp" + side) + s("browInnerUp") * 0.6) * 1.6 - clamp((s("browDown" + side) - 0.3 - smile * 0.6) * 2.2, 0, 1),
      -1,
      1,
    );

  const params: Record<string, number> = {
    headYaw: clamp(yaw / HEAD_RANGES.yaw, -1, 1),
    headPitch: clamp(pitch / HEAD_RANGES.pitch, -1, 1),
    headRoll: clamp(roll / HEAD_RANGES.roll, -1, 1),
    bodyLean: clamp((roll / HEAD_RANGES.roll) * 0.5 + (yaw / HEAD_RANGES.yaw) * 0.2, -1, 1),
    eyeOpenL,
    eyeOpenR,
    eyeX: gaze(lookIn - lookOut),
    eyeY: gaze(down - up),
    browL: brow(A),
    browR: brow(B),
    eyeSmile: clamp((smile - 0.55) * 3, 0, 1),
  };
  if (!options.skipMouth) params.mouthOpen = clamp(s("jawOpen") * 1.7 - 0.04, 0, 1);
  params.mouthSmile = clamp(smile * 1.5 - frown * 2, -1, 1);
  if (!options.skipMouth) {
    params.mouthWide = clamp(
      (s("mouthStretchLeft") + s("mouthStretchRight")) * 0.8 - (s("mouthPucker") + s("mouthFunnel")) * 0.9,
      -1,
      1,
    );
  }
  return params;
}
