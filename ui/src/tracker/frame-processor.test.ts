import { describe, expect, it } from "vitest";
import { DEFAULT_TRACKING, type TrackingSettings } from "../bridge";
import type { HandsObservation } from "./detector";
import { FrameProcessor } from "./frame-processor";
import { initialStatus, type TrackingFrame } from "./records";
import { recordedDetectors, sampleFace, type Recording } from "./__fixtures__/recorded-detectors";

const settings = (changes: Partial<TrackingSettings> = {}): TrackingSettings => ({ ...structuredClone(DEFAULT_TRACKING), ...changes });
const THUMB: HandsObservation = { wrists: [{ x: 0.3, y: 0.5 }], gesture: "Thumb_Up" };
const NO_HANDS: HandsObservation = { wrists: [], gesture: "None" };

/** A processor on a camera that is on, fed `frames` new video frames 33 ms apart. */
function harness(recording: Recording, tracking = settings()) {
  const status = initialStatus();
  status.camera = "on";
  const emitted: TrackingFrame[] = [];
  const gestures: [number, string][] = [];
  let clock = 1000;
  const processor = new FrameProcessor(status, {
    emit: (frame) => emitted.push(structuredClone(frame)),
    raiseGesture: (name) => gestures.push([clock, name]),
    now: () => clock,
  });
  const detectors = recordedDetectors(recording);
  const video = { readyState: 4, currentTime: 0, videoWidth: 640, videoHeight: 480 } as unknown as HTMLVideoElement;
  const run = (frames: number, step = 33) => {
    for (let i = 0; i < frames; i++) {
      clock += step;
      (video as { currentTime: number }).currentTime += 1 / 30;
      processor.process(video, tracking, detectors);
    }
  };
  return { status, emitted, gestures, processor, detectors, video, run, tracking };
}

const of = (frames: TrackingFrame[], source: string) => frames.filter((f) => f.source === source);

describe("FrameProcessor", () => {
  it("sends a face frame for every new video frame, with strictly increasing time stamps", () => {
    const h = harness({ faces: [sampleFace()], hands: [] });
    h.run(3);
    h.processor.process(h.video, h.tracking, h.detectors); // the same video frame again
    h.run(2, 0); // the page clock standing still
    const faces = of(h.emitted, "face");
    expect(faces).toHaveLength(5);
    expect(faces.every((f) => f.active)).toBe(true);
    expect(faces[0].params.headYaw).toBeCloseTo(-0.2 / 0.6, 9);
    expect(h.detectors.stamps.face).toEqual([1033, 1066, 1099, 1100, 1101]);
    expect([h.status.face, h.processor.framesCounted]).toEqual([true, 5]);
  });

  it("sends one inactive face frame when the face is lost, then nothing until it returns", () => {
    const h = harness({ faces: [sampleFace(), null, null, null, sampleFace()], hands: [] });
    h.run(5);
    expect(of(h.emitted, "face").map((f) => f.active)).toEqual([true, false, true]);
    expect(of(h.emitted, "face")[1]).toEqual({ source: "face", active: false, params: {} });
  });

  it("leaves the mouth to the microphone when lip sync is on", () => {
    const h = harness({ faces: [sampleFace()], hands: [] }, settings({ mic: true, lipSync: true }));
    h.run(1);
    expect(of(h.emitted, "face")[0].params).not.toHaveProperty("mouthOpen");
    expect(of(h.emitted, "face")[0].params).toHaveProperty("mouthSmile");
  });

  it("looks for hands on every second frame and places them relative to a face seen within a second", () => {
    const h = harness({ faces: [sampleFace()], hands: [THUMB] });
    h.run(4);
    expect(h.detectors.stamps.hands).toEqual([h.detectors.stamps.face[1], h.detectors.stamps.face[3]]);
    const hands = of(h.emitted, "hands");
    expect(hands).toHaveLength(2);
    expect(hands[0]).toMatchObject({ active: true, params: {}, hands: { right: { u: 0.7, v: 0.5, rx: expect.closeTo(1, 9) } } });
    expect(h.status.hands).toBe(1);
  });

  it("without a recent face hands carry no face offsets", () => {
    const h = harness({ faces: [null], hands: [THUMB] });
    h.run(2);
    expect(of(h.emitted, "hands")[0].hands).toEqual({ right: { u: 0.7, v: 0.5 } });
  });

  it("sends one inactive hand frame when the hands go, and one when hands are switched off", () => {
    const h = harness({ faces: [null], hands: [THUMB, NO_HANDS, NO_HANDS, THUMB] });
    h.run(8);
    expect(of(h.emitted, "hands").map((f) => [f.active, f.hands])).toEqual([
      [true, { right: { u: 0.7, v: 0.5 } }],
      [false, {}],
      [true, { right: expect.any(Object) }],
    ]);
    h.tracking.hands = false;
    h.run(4);
    expect(of(h.emitted, "hands").slice(3)).toEqual([{ source: "hands", active: false, params: {} }]);
    expect(h.status.hands).toBe(0);
  });

  it("raises a gesture held through hand frames for 350 ms, and none with hands off", () => {
    const h = harness({ faces: [null], hands: [THUMB] });
    h.run(30);
    expect(h.gestures).toEqual([[1462, "thumb_up"]]); // first hand frame at 1066
    const off = harness({ faces: [null], hands: [THUMB] }, settings({ hands: false }));
    off.run(30);
    expect(off.gestures).toEqual([]);
    expect(off.detectors.stamps.hands).toEqual([]);
  });

  it("processes nothing unless the camera is on, the models are loaded and the video has data", () => {
    const h = harness({ faces: [sampleFace()], hands: [] });
    h.status.camera = "starting";
    h.run(1);
    h.status.camera = "on";
    (h.video as { readyState: number }).readyState = 1;
    h.run(1);
    (h.video as { readyState: number }).readyState = 2;
    h.processor.process(h.video, h.tracking, null);
    expect(h.emitted).toEqual([]);
    h.run(1);
    expect(h.emitted).toHaveLength(1);
  });

  it("on stop sends inactive face and hands frames for what was tracked, once", () => {
    const h = harness({ faces: [sampleFace()], hands: [THUMB] });
    h.run(2);
    h.emitted.length = 0;
    h.processor.stop();
    h.processor.stop();
    expect(h.emitted).toEqual([
      { source: "face", active: false, params: {} },
      { source: "hands", active: false, params: {} },
    ]);
  });
});
