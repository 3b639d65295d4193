// The one place where a page spells an event name.
export const EVENTS = Object.freeze({
  input: "vask://input",
  command: "vask://command",
  tracking: "vask://tracking",
  config: "vask://config",
  state: "vask://state",
  trackerStatus: "vask://tracker-status",
  trackerCommand: "vask://tracker-command",
  liveStatus: "vask://live-status",
  account: "vask://account",
  update: "vask://update",
  settingsClosed: "vask://settings-closed",
} as const);

export type EventKey = keyof typeof EVENTS;
export type EventName = (typeof EVENTS)[EventKey];
