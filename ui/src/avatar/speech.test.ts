import { describe, expect, test } from "vitest";
import { createSpeaker, type SpeechEngine } from "./speech";
import type { TrackingFrame } from "./types";

type FakeUtterance = SpeechSynthesisUtterance & { text: string };

const VOICES = [
  { voiceURI: "en-1", lang: "en-GB", name: "A" },
  { voiceURI: "vi-1", lang: "vi-VN", name: "B" },
] as unknown as SpeechSynthesisVoice[];

function rig(speech = { enabled: true, voice: "", rate: 1.2, volume: 0.8 }, lang: "en" | "vi" = "en", voices = VOICES) {
  const spoken: FakeUtterance[] = [];
  const frames: TrackingFrame[] = [];
  const timers = new Map<number, () => void>();
  let nextTimer = 1;
  let cancels = 0;
  const engine: SpeechEngine = {
    getVoices: () => voices,
    cancel: () => void cancels++,
    speak: (u) => void spoken.push(u as FakeUtterance),
  };
  const settings = { speech, lang };
  const speak = createSpeaker({
    engine,
    makeUtterance: (text) => ({ text }) as unknown as SpeechSynthesisUtterance,
    settings: () => settings,
    frame: (f) => frames.push(f),
    setInterval: (fn) => {
      timers.set(nextTimer, fn);
      return nextTimer++;
    },
    clearInterval: (id) => void timers.delete(id as number),
  });
  const tick = () => [...timers.values()].forEach((fn) => fn());
  const fire = (u: FakeUtterance, kind: "onstart" | "onend" | "onerror") =>
    (u[kind] as unknown as (() => void) | null)?.call(u);
  return { speak, spoken, frames, timers, tick, fire, settings, cancels: () => cancels };
}

describe("speakText", () => {
  test("the late end of a cancelled utterance does not stop the next one's mouth", () => {
    const r = rig();
    r.speak("first");
    r.fire(r.spoken[0], "onstart");
    r.tick();
    r.speak("second");
    expect(r.cancels()).toBe(2);
    r.fire(r.spoken[1], "onstart");
    r.fire(r.spoken[0], "onend"); // the engine reports the cancelled one only now
    r.fire(r.spoken[0], "onerror");
    expect(r.timers.size).toBe(1);
    const before = r.frames.length;
    r.tick();
    expect(r.frames.slice(before)).toEqual([{ source: "voice", active: true, params: expect.any(Object) }]);
    r.fire(r.spoken[1], "onend");
    expect(r.timers.size).toBe(0);
    expect(r.frames.at(-1)).toEqual({ source: "voice", active: false });
  });

  test("mouth frames follow the speech curve every tick", () => {
    const r = rig();
    r.speak("hello");
    r.fire(r.spoken[0], "onstart");
    r.tick();
    r.tick();
    const e = 0.18;
    const params = r.frames[1].params!;
    expect(params.mouthOpen).toBeCloseTo(0.25 + 0.55 * Math.abs(Math.sin(9.5 * e) * Math.sin(3.1 * e + 1)), 10);
    expect(params.mouthWide).toBeCloseTo(0.3 * Math.sin(4.3 * e), 10);
  });

  test.each([
    ["the configured voice", "vi-1", "en", "B", "vi-VN"],
    ["the first voice of the language", "", "vi", "B", "vi-VN"],
    ["a missing voice falls back to the language", "gone", "en", "A", "en-GB"],
  ] as const)("picks %s", (_label, voice, lang, name, tag) => {
    const r = rig({ enabled: true, voice, rate: 1.2, volume: 0.8 }, lang);
    r.speak("x");
    const u = r.spoken[0];
    expect(u.voice?.name).toBe(name);
    expect(u.lang).toBe(tag);
    expect([u.rate, u.volume]).toEqual([1.2, 0.8]);
  });

  test("without a matching voice the language tag follows the UI language; disabled speech says nothing", () => {
    for (const [lang, tag] of [["vi", "vi-VN"], ["en", "en-US"]] as const) {
      const r = rig({ enabled: true, voice: "", rate: 1, volume: 1 }, lang, []);
      r.speak("x");
      expect(r.spoken[0].lang).toBe(tag);
      expect(r.spoken[0].voice).toBeUndefined();
    }
    const off = rig({ enabled: false, voice: "", rate: 1, volume: 1 });
    off.speak("x");
    expect(off.spoken).toEqual([]);
  });
});
