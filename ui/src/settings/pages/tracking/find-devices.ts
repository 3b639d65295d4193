// The page's own look at the devices, and what this engine can do with an output.

import type { MediaDeviceRecord } from "../../../tracker";
import { NO_DEVICES, localDevices, type PageDevices } from "./devices";

export interface TrackLike {
  stop(): void;
}

export interface StreamLike {
  getTracks(): TrackLike[];
}

/** What the enumeration needs of navigator.mediaDevices. */
export interface DeviceAccess {
  enumerateDevices(): Promise<MediaDeviceRecord[]>;
  getUserMedia(constraints: MediaStreamConstraints): Promise<StreamLike>;
}

export function stopTracks(stream: StreamLike): void {
  for (const track of stream.getTracks()) track.stop();
}

/** Whether the changed voice can be sent to a chosen output here (the tracker plays it through Web Audio). */
export function voiceOutputChoice(): boolean {
  return typeof AudioContext !== "undefined" && typeof (AudioContext.prototype as { setSinkId?: unknown }).setSinkId === "function";
}

/**
 * Lists the devices. Asking opens the camera and the microphone for a moment (the microphone alone
 * when that fails), which makes their names visible, unless the names are already known. Any
 * failure gives empty lists.
 */
export async function findDevices(media: DeviceAccess | undefined, ask: boolean, outputChoice: boolean): Promise<PageDevices> {
  if (!media) return NO_DEVICES;
  try {
    let records = await media.enumerateDevices();
    const known = localDevices(records, outputChoice).named && records.some((d) => d.kind === "videoinput" && d.label !== "");
    if (ask && !known) {
      const stream = await media.getUserMedia({ video: true, audio: true }).catch(() => media.getUserMedia({ audio: true }));
      stopTracks(stream);
      records = await media.enumerateDevices();
    }
    return localDevices(records, outputChoice);
  } catch {
    return NO_DEVICES;
  }
}
