// Opening and closing the camera as the settings say. Starts overlap with later settings: each one
// remembers its key and gives up as soon as a newer setting changed it, closing what it opened.

import type { TrackingSettings } from "../bridge";
import type { Detectors, LoadDetectors } from "./detector";
import { deviceErrorText, isModelMissing } from "./errors";
import type { FrameProcessor } from "./frame-processor";
import type { TrackerStatus } from "./records";

export interface StreamLike {
  getTracks(): { stop(): void }[];
}

export interface CameraEnvironment<S extends StreamLike = StreamLike> {
  getUserMedia(constraints: MediaStreamConstraints): Promise<S>;
  /** Shows the stream in the video element and starts playback. */
  attach(stream: S): Promise<void>;
  detach(): void;
  refreshDevices(): Promise<void>;
}

export function cameraConstraints(cameraId: string): MediaStreamConstraints {
  return {
    video: {
      ...(cameraId ? { deviceId: { exact: cameraId } } : {}),
      width: { ideal: 640 },
      height: { ideal: 480 },
      frameRate: { ideal: 30 },
    },
  };
}

export function stopTracks(stream: StreamLike): void {
  for (const track of stream.getTracks()) track.stop();
}

export class Camera<S extends StreamLike = StreamLike> {
  private key = "";
  private stream: S | null = null;
  private detectors: Promise<Detectors> | null = null;
  /** The loaded models, once the first camera start has loaded them. */
  loaded: Detectors | null = null;

  constructor(
    private readonly env: CameraEnvironment<S>,
    private readonly status: TrackerStatus,
    private readonly frames: FrameProcessor,
    private readonly loadDetectors: LoadDetectors,
  ) {}

  async sync(settings: TrackingSettings): Promise<void> {
    const key = settings.camera ? "on:" + settings.cameraId : "";
    if (key === this.key) return;
    this.stop();
    if (!settings.camera) return;
    this.key = key;
    this.status.camera = "starting";
    this.status.cameraError = null;
    try {
      const stream = await this.env.getUserMedia(cameraConstraints(settings.cameraId));
      if (this.key !== key) {
        stopTracks(stream); // a newer setting won
        return;
      }
      this.stream = stream;
      await this.env.attach(stream);
      await this.models();
      if (this.key === key) this.status.camera = "on";
      await this.env.refreshDevices();
    } catch (error) {
      if (this.key !== key) return;
      this.stop();
      this.key = key; // the same settings are not retried until they change
      this.status.camera = "error";
      this.status.cameraError = deviceErrorText(error);
    }
  }

  stop(): void {
    // The video lets go of the stream before its tracks stop: stopping a track that a video element
    // has only just started playing can hang WebKit's web process for good.
    this.env.detach();
    if (this.stream) stopTracks(this.stream);
    this.stream = null;
    this.key = "";
    this.status.camera = "off";
    this.status.face = false;
    this.status.hands = 0;
    this.status.fps = 0;
    this.frames.stop();
  }

  /**
   * Loaded once per page; a failure is remembered and met again by every later start, except a
   * missing bundle: the user may put it in place while the page runs.
   */
  private async models(): Promise<Detectors> {
    this.detectors ??= this.loadDetectors();
    try {
      this.loaded = await this.detectors;
    } catch (error) {
      if (isModelMissing(error)) this.detectors = null;
      throw error;
    }
    return this.loaded;
  }
}
