// The camera, microphone and output lists of the status, from the media devices' enumeration.

import type { DeviceEntry, DeviceLists } from "./records";

export interface MediaDeviceRecord {
  kind: string;
  deviceId: string;
  label: string;
}

const KINDS = [
  ["videoinput", "cameras", "Camera"],
  ["audioinput", "mics", "Microphone"],
  ["audiooutput", "outputs", "Output"],
] as const;

/** Kept in the order given, without the "default" and "communications" aliases; unnamed devices numbered. */
export function deviceLists(devices: readonly MediaDeviceRecord[]): DeviceLists {
  const lists: DeviceLists = { cameras: [], mics: [], outputs: [] };
  for (const [kind, list, fallback] of KINDS) {
    const kept: DeviceEntry[] = lists[list];
    for (const device of devices) {
      const id = device.deviceId;
      if (device.kind !== kind || !id || id === "default" || id === "communications") continue;
      kept.push({ id, label: device.label || `${fallback} ${kept.length + 1}` });
    }
  }
  return lists;
}
