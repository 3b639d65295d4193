// The voice changer's presets and what the voice graph is built from.

import type { TrackingSettings, VoicePreset } from "../bridge";

export type VoiceEffect = "none" | "robot" | "radio";

export interface VoicePresetEntry {
  /** Label on the settings page (English; translated there). */
  label: string;
  /** Pitch shift in semitones; null: the custom pitch setting. */
  semitones: number | null;
  effect: VoiceEffect;
}

export const VOICE_PRESET_TABLE: Readonly<Record<VoicePreset, VoicePresetEntry>> = Object.freeze({
  deep: { label: "Deeper", semitones: -5, effect: "none" },
  giant: { label: "Giant", semitones: -9, effect: "none" },
  high: { label: "Higher", semitones: 5, effect: "none" },
  chipmunk: { label: "Chipmunk", semitones: 10, effect: "none" },
  robot: { label: "Robot", semitones: 0, effect: "robot" },
  radio: { label: "Radio", semitones: 0, effect: "radio" },
  custom: { label: "Custom pitch", semitones: null, effect: "none" },
});

export const ROBOT_HZ = 62;
export const ROBOT_DRY = 0.25;
export const RADIO_HIGH_PASS_HZ = 520;
export const RADIO_LOW_PASS_HZ = 2900;
export const RADIO_DRIVE = 4;

export function semitoneRatio(semitones: number): number {
  return 2 ** (semitones / 12);
}

/** Soft clipping: tanh(k·x) / tanh(k) over 1024 points from −1 to 1. */
export function shaperCurve(k: number): Float32Array<ArrayBuffer> {
  const curve = new Float32Array(1024);
  const norm = Math.tanh(k);
  for (let i = 0; i < curve.length; i++) {
    const x = (i / 1023) * 2 - 1;
    curve[i] = Math.tanh(k * x) / norm;
  }
  return curve;
}

export interface VoiceGraphPlan {
  /** Rebuild only when this changes. */
  key: string;
  voiceOn: boolean;
  /** What the worklet is told: pitch ratio (1 with the changer off) and microphone sensitivity. */
  ratio: number;
  gain: number;
  effect: VoiceEffect;
  outputId: string;
}

export function voiceGraphPlan(tracking: TrackingSettings): VoiceGraphPlan {
  const preset = VOICE_PRESET_TABLE[tracking.voicePreset];
  const semitones = preset.semitones ?? tracking.voicePitch;
  const voiceOn = tracking.voice;
  return {
    key: voiceOn ? [tracking.voicePreset, tracking.voicePitch, tracking.outputId].join(":") : "off",
    voiceOn,
    ratio: voiceOn ? semitoneRatio(semitones) : 1,
    gain: tracking.micGain,
    effect: voiceOn ? preset.effect : "none",
    outputId: tracking.outputId,
  };
}
