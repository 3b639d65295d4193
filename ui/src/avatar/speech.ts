// Reads bubble texts aloud and moves the mouth while the speech engine speaks. Each utterance's
// handlers act only while it is the current one, so the late end event of a cancelled utterance
// cannot stop the mouth of the next.
import type { SpeechSettings } from "../bridge";
import type { TrackingFrame } from "./types";

export interface SpeechEngine {
  getVoices(): SpeechSynthesisVoice[];
  cancel(): void;
  speak(utterance: SpeechSynthesisUtterance): void;
}

export interface SpeakerDeps {
  engine: SpeechEngine | null;
  makeUtterance: (text: string) => SpeechSynthesisUtterance;
  settings: () => { speech: SpeechSettings; lang: "en" | "vi" };
  frame: (frame: TrackingFrame) => void;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (id: unknown) => void;
}

const MOUTH_STEP_MS = 90;

/** The mouth shape at phase e of the speech animation. */
export function mouthFrame(e: number): Record<string, number> {
  return {
    mouthOpen: 0.25 + 0.55 * Math.abs(Math.sin(9.5 * e) * Math.sin(3.1 * e + 1)),
    mouthWide: 0.3 * Math.sin(4.3 * e),
  };
}

export function createSpeaker(deps: SpeakerDeps): (text: string) => void {
  const every = deps.setInterval ?? ((fn: () => void, ms: number) => setInterval(fn, ms));
  const stopEvery = deps.clearInterval ?? ((id: unknown) => clearInterval(id as ReturnType<typeof setInterval>));
  let current: SpeechSynthesisUtterance | null = null;
  let mouthTimer: unknown = null;

  const stopMouth = () => {
    if (mouthTimer !== null) stopEvery(mouthTimer);
    mouthTimer = null;
  };

  return (text: string) => {
    const engine = deps.engine;
    const { speech, lang } = deps.settings();
    if (!speech.enabled || !engine) return;
    const voices = engine.getVoices();
    const voice =
      voices.find((v) => v.voiceURI === speech.voice) ?? voices.find((v) => v.lang.toLowerCase().startsWith(lang)) ?? null;
    const utterance = deps.makeUtterance(text);
    if (voice) utterance.voice = voice;
    utterance.lang = voice ? voice.lang : lang === "vi" ? "vi-VN" : "en-US";
    utterance.rate = speech.rate;
    utterance.volume = speech.volume;
    utterance.onstart = () => {
      if (current !== utterance) return;
      stopMouth();
      let e = 0;
      mouthTimer = every(() => {
        e += 0.09;
        deps.frame({ source: "voice", active: true, params: mouthFrame(e) });
      }, MOUTH_STEP_MS);
    };
    const finish = () => {
      if (current !== utterance) return;
      current = null;
      stopMouth();
      deps.frame({ source: "voice", active: false });
    };
    utterance.onend = finish;
    utterance.onerror = finish;
    // A new text replaces the old one: its mouth stops now, since its own end event no longer counts.
    if (current !== null) {
      current = null;
      stopMouth();
      deps.frame({ source: "voice", active: false });
    }
    engine.cancel();
    current = utterance;
    engine.speak(utterance);
  };
}
