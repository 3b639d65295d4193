// The Face and voice page's device lists: what it found itself, what the tracker reported, the
// choices of each drop-down, and the virtual audio cable among the outputs.

import { deviceLists, type DeviceEntry, type DeviceLists, type MediaDeviceRecord, type TrackerStatus } from "../../../tracker";
import type { SelectOption } from "../../widgets";

export interface PageDevices extends DeviceLists {
  /** The page has seen the devices' names (it may name a virtual cable, or say there is none). */
  named: boolean;
}

export const NO_DEVICES: PageDevices = Object.freeze({ cameras: [], mics: [], outputs: [], named: false });

function labelled(records: readonly MediaDeviceRecord[], kinds: readonly string[]): boolean {
  return records.some((device) => kinds.includes(device.kind) && device.label !== "");
}

/**
 * The page's own enumeration. Names become visible once the page may use the devices; an engine
 * that cannot send sound to a chosen output lists no outputs at all, so there the cameras' and
 * microphones' names tell that the page has looked.
 */
export function localDevices(records: readonly MediaDeviceRecord[], outputChoice: boolean): PageDevices {
  const named = labelled(records, ["audiooutput"]) || (!outputChoice && labelled(records, ["videoinput", "audioinput"]));
  return { ...deviceLists(records), named };
}

/** The lists shown: the tracker's where it has any, else the page's own. */
export function shownDevices(status: TrackerStatus | null, local: PageDevices, outputChoice: boolean): PageDevices {
  const reported = status?.devices ?? { cameras: [], mics: [], outputs: [] };
  const pick = (theirs: DeviceEntry[], ours: DeviceEntry[]) => (theirs.length > 0 ? theirs : ours);
  const reportedNamed = reported.outputs.length > 0 || (!outputChoice && (reported.cameras.length > 0 || reported.mics.length > 0));
  return {
    cameras: pick(reported.cameras, local.cameras),
    mics: pick(reported.mics, local.mics),
    outputs: pick(reported.outputs, local.outputs),
    named: reportedNamed || local.named,
  };
}

/** "System default", each device, and a saved device that is not plugged in now. */
export function deviceOptions(devices: readonly DeviceEntry[], savedId: string): SelectOption<string>[] {
  const options: SelectOption<string>[] = [{ value: "", label: "System default" }];
  for (const device of devices) options.push({ value: device.id, label: device.label });
  if (savedId !== "" && !devices.some((device) => device.id === savedId)) {
    options.push({ value: savedId, label: "Saved device (not connected)" });
  }
  return options;
}

const CABLE_LABEL = /cable input|vb-audio|voicemeeter|virtual (?:audio|cable|speaker)/i;

/** The first output that is a virtual audio cable, by its label. */
export function findCable(outputs: readonly DeviceEntry[]): DeviceEntry | null {
  return outputs.find((output) => CABLE_LABEL.test(output.label)) ?? null;
}

/**
 * The output the page chooses by itself: a cable found while the voice changer is on, unless the
 * page chose that same cable before (`remembered`) and the user has since moved away from it.
 */
export function automaticCableChoice(voice: boolean, cable: DeviceEntry | null, outputId: string, remembered: string | null): string | null {
  if (!voice || !cable || outputId === cable.id || remembered === cable.id) return null;
  return cable.id;
}

export type CableAdvice =
  | { kind: "chosen"; cable: DeviceEntry }
  | { kind: "found"; cable: DeviceEntry }
  | { kind: "missing" }
  | { kind: "unchecked" }
  | { kind: "default-output-only" };

/** What the page says under "Play to". */
export function cableAdvice(devices: PageDevices, outputId: string, outputChoice: boolean): CableAdvice {
  // The sound goes to the default output whatever is chosen: the sound server has to move it.
  if (!outputChoice) return { kind: "default-output-only" };
  const cable = findCable(devices.outputs);
  if (cable) return { kind: cable.id === outputId ? "chosen" : "found", cable };
  return { kind: devices.named ? "missing" : "unchecked" };
}
