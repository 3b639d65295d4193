// The tracker page's program: settings in, camera and microphone on or off, frames processed on a
// 33 ms tick, the status sent every second. Video and audio never leave the page.

import workletUrl from "../voice-worklet/processor?worker&url";
import {
  DEFAULT_TRACKING,
  EVENTS,
  emitEvent,
  getConfig,
  invokeCommand,
  isDesktop,
  listenEvent,
  onConfig,
  setConfig,
  type TrackingSettings,
} from "../bridge";
import { Camera } from "./camera";
import type { LoadDetectors } from "./detector";
import { deviceLists } from "./devices";
import { deviceErrorText } from "./errors";
import { FrameProcessor } from "./frame-processor";
import { Microphone } from "./microphone";
import { initialStatus, type TrackerCommand, type TrackingFrame } from "./records";

export const FRAME_TICK_MS = 33;
export const STATUS_TICK_MS = 1000;

export interface TrackerOptions {
  /** The vision models; the MediaPipe tasks in the application. */
  loadDetectors: LoadDetectors;
}

const ignore = () => undefined;

export async function startTracker(options: TrackerOptions): Promise<void> {
  const status = initialStatus();
  let settings: TrackingSettings = structuredClone(DEFAULT_TRACKING) as TrackingSettings;
  const media = navigator.mediaDevices;

  const emitFrame = (frame: TrackingFrame) => void emitEvent(EVENTS.tracking, frame).catch(ignore);
  const emitStatus = () => emitEvent(EVENTS.trackerStatus, status).catch(ignore);

  const refreshDevices = async () => {
    try {
      status.devices = deviceLists(await media.enumerateDevices());
    } catch {
      // the lists stay as they were
    }
  };

  // Kept out of the document: frames still arrive, and nothing is painted.
  const video = document.createElement("video");
  video.muted = true;
  video.playsInline = true;

  const frames = new FrameProcessor(status, {
    emit: emitFrame,
    raiseGesture: (name) =>
      void invokeCommand("trigger_event", { event: { kind: "gesture", name } }).catch(ignore),
    now: () => performance.now(),
  });
  const camera = new Camera(
    {
      getUserMedia: (constraints) => media.getUserMedia(constraints),
      attach: async (stream) => {
        video.srcObject = stream;
        await video.play();
      },
      detach: () => {
        video.srcObject = null;
      },
      refreshDevices,
    },
    status,
    frames,
    options.loadDetectors,
  );
  const microphone = new Microphone(
    {
      getUserMedia: (constraints) => media.getUserMedia(constraints),
      createContext: () => new AudioContext({ latencyHint: "interactive" }),
      createVoiceNode: async (context) => {
        await context.audioWorklet.addModule(workletUrl);
        return new AudioWorkletNode(context, "vask-voice", {
          numberOfInputs: 1,
          numberOfOutputs: 1,
          outputChannelCount: [2],
        });
      },
      emit: emitFrame,
      refreshDevices,
    },
    status,
  );

  const applyTrackingConfig = (tracking: TrackingSettings) => {
    settings = tracking;
    void camera.sync(tracking);
    void microphone.sync(tracking);
  };

  const calibrate = () => {
    if (!frames.faceActive) return;
    void setConfig({ tracking: { ...settings, neutral: { ...frames.lastPose } } }).catch(ignore);
  };

  try {
    applyTrackingConfig((await getConfig()).tracking);
    await onConfig((config) => applyTrackingConfig(config.tracking));
    await listenEvent<TrackerCommand>(EVENTS.trackerCommand, (command) => {
      if (command?.type === "calibrate") calibrate();
    });
    media.addEventListener("devicechange", () => void refreshDevices());
    await refreshDevices();
    setInterval(() => {
      try {
        frames.process(video, settings, camera.loaded);
      } catch (error) {
        // The stream stays open; frames wait until the camera is switched off or changed.
        status.camera = "error";
        status.cameraError = deviceErrorText(error);
      }
    }, FRAME_TICK_MS);
    setInterval(() => {
      status.fps = frames.framesCounted;
      frames.framesCounted = 0;
      void emitStatus();
    }, STATUS_TICK_MS);
    document.documentElement.dataset.ready = "1";
  } catch (error) {
    console.error("vask: the tracker could not start:", error);
    status.camera = "error";
    status.cameraError = deviceErrorText(error);
    if (isDesktop) await emitStatus();
  }
}
