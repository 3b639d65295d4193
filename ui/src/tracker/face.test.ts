import { describe, expect, it } from "vitest";
import { mapFace } from "./face-map";
import { headPose, type HeadPose } from "./head-pose";

const ZERO: HeadPose = { yaw: 0, pitch: 0, roll: 0 };
const scores = (entries: Record<string, number> = {}) => new Map(Object.entries(entries));
const map = (entries: Record<string, number>, pose: Partial<HeadPose> = {}, mirror = true, skipMouth = false, neutral = ZERO) =>
  mapFace(scores(entries), { ...ZERO, ...pose }, { mirror, neutral, skipMouth });

/** Column-major 4×4 rotation about y (yaw), x (pitch) or z (roll), as the face landmarker lays it out. */
function rotation(axis: "x" | "y" | "z", angle: number): number[] {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  const columns = {
    y: [[c, 0, -s], [0, 1, 0], [s, 0, c]],
    x: [[1, 0, 0], [0, c, s], [0, -s, c]],
    z: [[c, s, 0], [-s, c, 0], [0, 0, 1]],
  }[axis];
  return [...columns[0], 0, ...columns[1], 0, ...columns[2], 0, 0, 0, 0, 1];
}

describe("headPose", () => {
  it.each([
    ["no matrix", undefined, ZERO],
    ["too short", [1, 2, 3], ZERO],
    ["identity", rotation("y", 0), ZERO],
    ["turned", rotation("y", 0.5), { yaw: -0.5, pitch: 0, roll: 0 }],
    ["nodding", rotation("x", 0.3), { yaw: 0, pitch: 0.3, roll: 0 }],
    ["tilted", rotation("z", 0.2), { yaw: 0, pitch: 0, roll: 0.2 }],
  ])("%s", (_, matrix, expected) => {
    const pose = headPose(matrix);
    for (const key of ["yaw", "pitch", "roll"] as const) expect(pose[key]).toBeCloseTo(expected[key], 9);
  });
});

describe("mapFace", () => {
  it("lists every parameter in order, at rest", () => {
    const params = map({});
    expect(Object.keys(params)).toEqual([
      "headYaw", "headPitch", "headRoll", "bodyLean", "eyeOpenL", "eyeOpenR", "eyeX", "eyeY",
      "browL", "browR", "eyeSmile", "mouthOpen", "mouthSmile", "mouthWide",
    ]);
    expect(params).toMatchObject({ headYaw: 0, eyeOpenL: 1, eyeOpenR: 1, eyeX: 0, mouthOpen: 0 });
  });

  it("measures the head from the calibrated neutral pose and saturates at the head ranges", () => {
    const neutral = { yaw: 0.1, pitch: -0.05, roll: 0.02 };
    const straight = map({}, neutral, true, false, neutral);
    for (const key of ["headYaw", "headPitch", "headRoll", "bodyLean"]) expect(straight[key]).toBeCloseTo(0, 9);
    expect(map({}, { yaw: 0.7 }).headYaw).toBe(1);
    expect(map({}, { yaw: -0.6 }).headYaw).toBe(-1);
    expect(map({}, { yaw: 0.3, roll: 0.225 })).toMatchObject({ headYaw: 0.5, headRoll: 0.5, bodyLean: 0.35 });
  });

  it("with mirror off negates yaw and roll, keeps pitch, and swaps the sides read", () => {
    const face = { eyeBlinkLeft: 1, browOuterUpRight: 0.5, eyeLookOutLeft: 0.8 };
    const pose = { yaw: 0.3, pitch: 0.21, roll: 0.225 };
    const on = map(face, pose, true);
    const off = map(face, pose, false);
    expect([off.headYaw, off.headRoll, off.bodyLean, off.headPitch]).toEqual([-on.headYaw, -on.headRoll, -on.bodyLean, on.headPitch]);
    expect([on.eyeOpenL, on.eyeOpenR, off.eyeOpenL, off.eyeOpenR]).toEqual([0, 1, 1, 0]);
    expect([on.browL, on.browR, off.browL, off.browR]).toEqual([0, 0.8, 0.8, 0]);
    expect(on.eyeX).toBeCloseTo(-0.66, 9);
    expect(off.eyeX).toBeCloseTo(0.66, 9);
  });

  it.each([
    ["open", 0.12, 0.12, 1, 1],
    ["both half closed", 0.37, 0.37, 0.5, 0.5],
    ["both shut", 0.62, 0.9, 0, 0],
    ["a wink keeps the shut eye and opens the other", 1, 0.05, 0, 1],
    ["slightly uneven eyes share their mean", 0.3, 0.35, 0.59, 0.59],
  ])("eyes: %s", (_, left, right, eyeOpenL, eyeOpenR) => {
    const params = map({ eyeBlinkLeft: left, eyeBlinkRight: right });
    expect(params.eyeOpenL).toBeCloseTo(eyeOpenL, 9);
    expect(params.eyeOpenR).toBeCloseTo(eyeOpenR, 9);
  });

  it.each([
    ["looks within the dead zone stay centred", { eyeLookInLeft: 0.25, eyeLookOutRight: 0.25, eyeLookOutLeft: 0.2, eyeLookInRight: 0.2 }, 0, 0],
    ["looking down", { eyeLookDownLeft: 0.5, eyeLookDownRight: 0.5 }, 0, 0.88],
    ["looking far up", { eyeLookUpLeft: 1, eyeLookUpRight: 1 }, 0, -1],
  ])("gaze: %s", (_, face, eyeX, eyeY) => {
    const params = map(face);
    expect(params.eyeX).toBeCloseTo(eyeX, 9);
    expect(params.eyeY).toBeCloseTo(eyeY, 9);
  });

  it("reads smiles, frowns and the mouth, and leaves the mouth to the microphone when asked", () => {
    const face = { mouthSmileLeft: 0.9, mouthSmileRight: 0.7, jawOpen: 0.5, mouthStretchLeft: 0.3, mouthPucker: 0.1, browDownLeft: 0.9 };
    const params = map(face);
    expect(params.eyeSmile).toBeCloseTo(0.75, 9);
    expect(params.mouthSmile).toBe(1);
    expect(params.mouthOpen).toBeCloseTo(0.81, 9);
    expect(params.mouthWide).toBeCloseTo(0.15, 9);
    // A smile lifts the cheeks; the brow only counts as lowered beyond that.
    expect(params.browL).toBeCloseTo(-0.264, 9);
    const spoken = map(face, {}, true, true);
    expect(spoken).not.toHaveProperty("mouthOpen");
    expect(spoken).not.toHaveProperty("mouthWide");
    expect(spoken.mouthSmile).toBe(1);
    expect(map({ mouthFrownLeft: 0.6, mouthFrownRight: 0.6 }).mouthSmile).toBe(-1);
  });
});
