// The records the tracker page sends: tracking frames ("vask://tracking"), its status
// ("vask://tracker-status") and the command it obeys ("vask://tracker-command").

export type TrackingSource = "face" | "voice" | "hands";

/** A wrist in the camera picture (u, v) and, with a face in view, relative to the face (rx, ry). */
export interface HandEntry {
  u: number;
  v: number;
  rx?: number;
  ry?: number;
}

export interface HandSides {
  left?: HandEntry;
  right?: HandEntry;
}

export interface TrackingFrame {
  source: TrackingSource;
  active: boolean;
  params: Record<string, number>;
  hands?: HandSides;
}

export type DeviceState = "off" | "starting" | "on" | "error";

export interface DeviceEntry {
  id: string;
  label: string;
}

export interface DeviceLists {
  cameras: DeviceEntry[];
  mics: DeviceEntry[];
  outputs: DeviceEntry[];
}

export interface TrackerStatus {
  camera: DeviceState;
  cameraError: string | null;
  face: boolean;
  hands: number;
  fps: number;
  mic: DeviceState;
  micError: string | null;
  level: number;
  voice: boolean;
  devices: DeviceLists;
}

export interface TrackerCommand {
  type: "calibrate";
}

export function initialStatus(): TrackerStatus {
  return {
    camera: "off",
    cameraError: null,
    face: false,
    hands: 0,
    fps: 0,
    mic: "off",
    micError: null,
    level: 0,
    voice: false,
    devices: { cameras: [], mics: [], outputs: [] },
  };
}

export function inactiveFrame(source: TrackingSource): TrackingFrame {
  return { source, active: false, params: {} };
}
