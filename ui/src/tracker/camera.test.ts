import { describe, expect, it, vi } from "vitest";
import { DEFAULT_TRACKING, type TrackingSettings } from "../bridge";
import { Camera, type CameraEnvironment } from "./camera";
import { ModelMissingError } from "./errors";
import { FrameProcessor } from "./frame-processor";
import { initialStatus, type TrackingFrame } from "./records";
import { recordedDetectors } from "./__fixtures__/recorded-detectors";

/** What happened to the streams and the video, in order. */
const events: string[] = [];

class FakeStream {
  stopped = false;
  constructor(readonly id: string) {}
  getTracks() {
    return [{ stop: () => ((this.stopped = true), events.push(`stop ${this.id}`)) }];
  }
}

/** A camera whose requests answer when the test says so. */
function harness(loadDetectors = vi.fn(async () => recordedDetectors({ faces: [], hands: [] }))) {
  const status = initialStatus();
  const emitted: TrackingFrame[] = [];
  const frames = new FrameProcessor(status, { emit: (f) => emitted.push(f), raiseGesture: () => undefined, now: () => 0 });
  const pending = new Map<string, { resolve: (s: FakeStream) => void; reject: (e: unknown) => void; stream: FakeStream }>();
  const requests: MediaStreamConstraints[] = [];
  let attached: FakeStream | null = null;
  const env: CameraEnvironment<FakeStream> = {
    getUserMedia: (constraints) => {
      requests.push(constraints);
      const id = ((constraints.video as MediaTrackConstraints).deviceId as { exact?: string } | undefined)?.exact ?? "";
      return new Promise((resolve, reject) => pending.set(id, { resolve, reject, stream: new FakeStream(id) }));
    },
    attach: async (stream) => void (attached = stream),
    detach: () => void ((attached = null), events.push("detach")),
    refreshDevices: async () => undefined,
  };
  const camera = new Camera(env, status, frames, loadDetectors);
  const answer = (id: string) => {
    const request = pending.get(id)!;
    request.resolve(request.stream);
    return request.stream;
  };
  return { status, emitted, camera, pending, requests, answer, attached: () => attached };
}

const tracking = (camera: boolean, cameraId = ""): TrackingSettings => ({ ...structuredClone(DEFAULT_TRACKING), camera, cameraId });

describe("Camera", () => {
  it("asks for the chosen camera at 640×480, 30 frames a second, and any camera without a choice", async () => {
    const h = harness();
    void h.camera.sync(tracking(true, "cam-a"));
    expect(h.status.camera).toBe("starting");
    expect(h.requests[0]).toEqual({
      video: { deviceId: { exact: "cam-a" }, width: { ideal: 640 }, height: { ideal: 480 }, frameRate: { ideal: 30 } },
    });
    void h.camera.sync(tracking(true));
    expect(h.requests[1].video).not.toHaveProperty("deviceId");
  });

  it("lets the newest setting win over a slower earlier start", async () => {
    const h = harness();
    const first = h.camera.sync(tracking(true, "cam-a"));
    const second = h.camera.sync(tracking(true, "cam-b"));
    const b = h.answer("cam-b");
    await second;
    const a = h.answer("cam-a");
    await first;
    expect([a.stopped, b.stopped]).toEqual([true, false]);
    expect(h.attached()).toBe(b);
    expect(h.status.camera).toBe("on");
  });

  it("ends with nothing open when switched off while starting", async () => {
    const h = harness();
    const start = h.camera.sync(tracking(true, "cam-a"));
    await h.camera.sync(tracking(false, "cam-a"));
    const a = h.answer("cam-a");
    await start;
    expect(a.stopped).toBe(true);
    expect(h.status.camera).toBe("off");
  });

  it("reports a failed request, does not retry the same settings, and retries after a change", async () => {
    const h = harness();
    const start = h.camera.sync(tracking(true, "gone"));
    h.pending.get("gone")!.reject(new DOMException("x", "NotFoundError"));
    await start;
    expect([h.status.camera, h.status.cameraError]).toEqual(["error", "No such device is connected."]);
    await h.camera.sync(tracking(true, "gone"));
    expect(h.requests).toHaveLength(1);
    void h.camera.sync(tracking(false));
    void h.camera.sync(tracking(true, "gone"));
    expect(h.requests).toHaveLength(2);
    expect([h.status.camera, h.status.cameraError]).toEqual(["starting", null]);
  });

  it.each([
    ["a failed load stays failed for every later start", new Error("Could not create the face landmarker."), 1, ["error", "Could not create the face landmarker."]],
    // The user can put a missing bundle in place while the page runs.
    ["a missing bundle is looked for again at the next start", new ModelMissingError("gesture_recognizer.task", "/data/mediapipe/"), 2, ["on", null]],
  ] as const)("loads the models once; %s", async (_, failure, loads, afterwards) => {
    const text = failure.message;
    const load = vi.fn(async () => recordedDetectors({ faces: [], hands: [] })).mockRejectedValueOnce(failure);
    const h = harness(load);
    const first = h.camera.sync(tracking(true));
    const a = h.answer("");
    await first;
    expect([h.status.camera, h.status.cameraError, a.stopped]).toEqual(["error", text, true]);
    await h.camera.sync(tracking(false));
    const again = h.camera.sync(tracking(true));
    h.answer("");
    await again;
    expect([h.status.camera, h.status.cameraError]).toEqual(afterwards);
    expect(load).toHaveBeenCalledTimes(loads);
    await h.camera.sync(tracking(false));
    const third = h.camera.sync(tracking(true));
    h.answer("");
    await third;
    expect(load).toHaveBeenCalledTimes(loads);
  });

  it("stopping lets the video go before closing the stream, and clears the camera's part of the status", async () => {
    const h = harness();
    const start = h.camera.sync(tracking(true, "cam"));
    const a = h.answer("cam");
    await start;
    Object.assign(h.status, { face: true, hands: 2, fps: 30 });
    events.length = 0;
    await h.camera.sync(tracking(false));
    expect(events).toEqual(["detach", "stop cam"]); // the other order can hang WebKit
    expect(a.stopped).toBe(true);
    expect(h.status).toMatchObject({ camera: "off", face: false, hands: 0, fps: 0 });
  });
});
