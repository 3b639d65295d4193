// The tracker's status as this page takes it: any window may emit the event, so a field of the
// wrong type falls back to its starting value instead of breaking the page.

import type { DeviceEntry, DeviceState, TrackerStatus } from "../../../tracker";

const STATES: readonly DeviceState[] = ["off", "starting", "on", "error"];
/** More devices than any desk has; the rest are left out. */
const MAX_DEVICES = 64;
const MAX_TEXT = 1000;

const record = (value: unknown): Record<string, unknown> | null =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

const state = (value: unknown): DeviceState => (STATES.includes(value as DeviceState) ? (value as DeviceState) : "off");
const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value.slice(0, MAX_TEXT) : null);
const count = (value: unknown, max: number): number => (typeof value === "number" && Number.isFinite(value) ? Math.min(max, Math.max(0, value)) : 0);

function devices(value: unknown): DeviceEntry[] {
  if (!Array.isArray(value)) return [];
  const kept: DeviceEntry[] = [];
  for (const item of value.slice(0, MAX_DEVICES)) {
    const entry = record(item);
    if (entry && typeof entry.id === "string" && entry.id !== "" && typeof entry.label === "string") {
      kept.push({ id: entry.id.slice(0, MAX_TEXT), label: entry.label.slice(0, MAX_TEXT) });
    }
  }
  return kept;
}

export function readStatus(payload: unknown): TrackerStatus | null {
  const status = record(payload);
  if (!status) return null;
  const lists = record(status.devices) ?? {};
  return {
    camera: state(status.camera),
    cameraError: text(status.cameraError),
    face: status.face === true,
    hands: Math.round(count(status.hands, 2)),
    fps: Math.round(count(status.fps, 1000)),
    mic: state(status.mic),
    micError: text(status.micError),
    level: count(status.level, 1),
    voice: status.voice === true,
    devices: { cameras: devices(lists.cameras), mics: devices(lists.mics), outputs: devices(lists.outputs) },
  };
}
