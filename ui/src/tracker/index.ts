// What other pages use of the tracker: its records, the voice presets and the error texts.
export type {
  DeviceEntry,
  DeviceLists,
  DeviceState,
  HandEntry,
  HandSides,
  TrackerCommand,
  TrackerStatus,
  TrackingFrame,
  TrackingSource,
} from "./records";
export { deviceLists, type MediaDeviceRecord } from "./devices";
export { deviceErrorText, MODEL_MISSING_TEXTS, NO_OUTPUT_CHOICE, OUTPUT_ERROR_PREFIX } from "./errors";
export { VOICE_PRESET_TABLE, semitoneRatio, type VoicePresetEntry } from "./voice-presets";
