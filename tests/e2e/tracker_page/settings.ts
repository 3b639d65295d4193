// Drives the scenario of the config key "e2e" through the settings, as the settings window would,
// and logs each step. "standin": camera and microphone on, a slow camera choice overtaken by a fast
// one, calibration, a minute of hidden tracking, camera off. "models": the real tracker page without the models.
// "bench": 20 s with the camera on, then 20 s with it off (bench/tracker/webview.py).
import {
  DEFAULT_TRACKING,
  EVENTS,
  emitEvent,
  getConfig,
  invokeCommand,
  listenEvent,
  type TrackingSettings,
} from "../../../ui/src/bridge";
import type { TrackerStatus } from "../../../ui/src/tracker";
import { isZip } from "../../../ui/src/tracker/model-file";
import { log, sleep } from "./log";

let status: TrackerStatus | null = null;
let tracking: TrackingSettings = { ...structuredClone(DEFAULT_TRACKING) };
await listenEvent<TrackerStatus>(EVENTS.trackerStatus, (next) => {
  status = next;
  void log("status " + JSON.stringify(next));
});

async function until(what: string, test: (s: TrackerStatus) => boolean, seconds = 40): Promise<TrackerStatus> {
  for (let waited = 0; waited < seconds * 10; waited++) {
    if (status && test(status)) return status;
    await sleep(100);
  }
  await log(`timeout ${what}`);
  throw new Error(what);
}

async function set(changes: Partial<TrackingSettings>): Promise<void> {
  tracking = { ...tracking, ...changes };
  await invokeCommand("set_config", { patch: { tracking } });
}

let avatarReady = false;
await listenEvent("e2e-pong", () => (avatarReady = true));
while (!avatarReady) {
  await invokeCommand("__test_emit_to", { label: "avatar", event: "e2e-ping", payload: {} }).catch(() => undefined);
  await sleep(100);
}
const stored = (await invokeCommand("get_config")) as { e2e?: string };

if (stored.e2e === "standin") {
  await set({ camera: true, mic: true });
  await until("camera and microphone on", (s) => s.camera === "on" && s.mic === "on");
  await log("camera on");
  const cameras = (await until("two cameras", (s) => s.devices.cameras.length >= 2)).devices.cameras;
  await set({ cameraId: cameras[0].id }); // held back by the tracker page
  await sleep(200);
  await set({ cameraId: cameras[1].id });
  await sleep(3000);
  await until("camera on again", (s) => s.camera === "on");
  await log("switched");
  // Calibration stores the head pose of the moment as the neutral one (the recorded face looks 0.2 rad aside).
  await emitEvent(EVENTS.trackerCommand, { type: "calibrate" });
  for (let i = 0; i < 50 && Math.abs((await getConfig()).tracking.neutral.yaw + 0.2) > 1e-6; i++) await sleep(100);
  await log(`calibrated ${(await getConfig()).tracking.neutral.yaw.toFixed(3)}`);
  tracking = (await getConfig()).tracking;
  await log("hidden minute start");
  await sleep(Number((stored as { e2eMinute?: number }).e2eMinute ?? 60_000));
  await log("hidden minute end");
  await set({ camera: false });
  await until("camera off", (s) => s.camera === "off");
  await log("camera off");
} else if (stored.e2e === "bench") {
  // Microphone on throughout; the camera on, then off: the difference is the camera's cost.
  await set({ camera: true, mic: true });
  await until("camera and microphone on", (s) => s.camera === "on" && s.mic === "on");
  await sleep(3000);
  await log("phase camera");
  await sleep(20_000);
  await set({ camera: false });
  await until("camera off", (s) => s.camera === "off");
  await sleep(3000);
  await log("phase idle");
  await sleep(20_000);
  await log("phase end");
} else if (stored.e2e === "models") {
  const model = new Uint8Array(await (await fetch("/mediapipe/face_landmarker.task")).arrayBuffer());
  await log(`model ${isZip(model) ? "present" : "missing"}`);
  await set({ camera: true, mic: true });
  const done = await until("camera settled and microphone on", (s) => s.camera !== "starting" && s.camera !== "off" && s.mic === "on");
  await log(`camera ${done.camera} ${done.cameraError}`);
  await sleep(3000);
}
await log("done");
