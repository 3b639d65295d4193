import { describe, expect, it } from "vitest";
import { LipSyncAnalyser } from "./lip-sync";
import { PitchShifter } from "./pitch-shifter";
import { VoiceCore } from "./voice-core";
import { magnitude } from "./__fixtures__/spectrum";

const RATE = 48000;
const BLOCK = 128;

function tone(frequency: number, seconds: number, amplitude = 0.5, rate = RATE): Float32Array {
  const out = new Float32Array(Math.round(seconds * rate));
  for (let i = 0; i < out.length; i++) out[i] = amplitude * Math.sin((2 * Math.PI * frequency * i) / rate);
  return out;
}

/** Runs a signal through a block processor in 128-sample render quanta. */
function inBlocks(signal: Float32Array, run: (input: Float32Array, output: Float32Array) => void): Float32Array {
  const out = new Float32Array(signal.length);
  for (let start = 0; start + BLOCK <= signal.length; start += BLOCK) {
    run(signal.subarray(start, start + BLOCK), out.subarray(start, start + BLOCK));
  }
  return out;
}

function peakFrequency(signal: Float32Array, from: number, to: number, step: number): number {
  let best = from;
  let bestMagnitude = -1;
  for (let f = from; f <= to; f += step) {
    const m = magnitude(signal, f, RATE);
    if (m > bestMagnitude) [best, bestMagnitude] = [f, m];
  }
  return best;
}

describe("PitchShifter", () => {
  it("sizes its grain and buffer from the sample rate", () => {
    const shifter = new PitchShifter(RATE);
    expect(shifter.grain).toBe(2160);
    expect(new PitchShifter(1000).grain).toBe(64);
  });

  it.each([
    [2, 880],
    [0.5, 220],
    [2 ** (5 / 12), 440 * 2 ** (5 / 12)],
  ])("moves a 440 Hz tone at ratio %f to about %f Hz", (ratio, expected) => {
    const shifter = new PitchShifter(RATE);
    shifter.ratio = ratio;
    const out = inBlocks(tone(440, 1), (i, o) => shifter.process(i, o));
    const settled = out.subarray(RATE / 4);
    const peak = peakFrequency(settled, expected * 0.6, expected * 1.4, 3);
    expect(Math.abs(peak - expected)).toBeLessThan(expected * 0.02);
    // The original pitch is gone, not merely joined by the new one.
    if (ratio !== 1) expect(magnitude(settled, 440, RATE)).toBeLessThan(magnitude(settled, peak, RATE) / 4);
  });

  it.each([2, 0.5, 2 ** (5 / 12), 2 ** (-10 / 12)])("at ratio %f keeps a shifted sine smooth: no click where the grains cross", (ratio) => {
    const shifter = new PitchShifter(RATE);
    shifter.ratio = ratio;
    const out = inBlocks(tone(440, 1), (i, o) => shifter.process(i, o));
    let largest = 0;
    for (let i = RATE / 10; i < out.length; i++) largest = Math.max(largest, Math.abs(out[i] - out[i - 1]));
    // The largest step of a sine of amplitude 0.5 at the shifted frequency, with room for the
    // interpolation; a tap that jumps at full weight steps ten times as far.
    const sineStep = (0.5 * 2 * Math.PI * 440 * ratio) / RATE;
    expect(largest).toBeLessThan(1.25 * sineStep);
  });

  it("at ratio 1 only delays by half a grain, and reads silence before the first write", () => {
    const shifter = new PitchShifter(RATE);
    const input = tone(300, 0.2);
    const out = inBlocks(input, (i, o) => shifter.process(i, o));
    expect(Array.from(out.subarray(0, 1080)).every((x) => x === 0)).toBe(true);
    for (const i of [1081, 2000, 5000]) expect(out[i]).toBeCloseTo(input[i - 1080], 5);
  });

  it("clamps the ratio to 0.25..4", () => {
    const shifter = new PitchShifter(RATE);
    shifter.ratio = 10;
    expect(shifter.ratio).toBe(4);
    shifter.ratio = 0.01;
    expect(shifter.ratio).toBe(0.25);
  });
});

describe("LipSyncAnalyser", () => {
  function feed(analyser: LipSyncAnalyser, signal: Float32Array): void {
    for (let start = 0; start + BLOCK <= signal.length; start += BLOCK) analyser.analyse(signal.subarray(start, start + BLOCK));
  }

  /** Feeds the signal; the least the mouth was open after any block. */
  function lowestOpen(analyser: LipSyncAnalyser, signal: Float32Array): number {
    let lowest = 1;
    for (let start = 0; start + BLOCK <= signal.length; start += BLOCK) {
      analyser.analyse(signal.subarray(start, start + BLOCK));
      lowest = Math.min(lowest, analyser.open);
    }
    return lowest;
  }

  /** A vowel-like sound: a 150 Hz voice with falling harmonics, at about −20 dBFS (at the default scale). */
  function vowel(seconds: number, scale = 0.07): Float32Array {
    const out = new Float32Array(Math.round(seconds * RATE));
    for (let i = 0; i < out.length; i++) {
      let x = 0;
      for (let h = 1; h <= 8; h++) x += Math.sin((2 * Math.PI * 150 * h * i) / RATE) / h;
      out[i] = x * scale;
    }
    return out;
  }

  it("keeps the mouth shut in silence", () => {
    const analyser = new LipSyncAnalyser(RATE);
    analyser.open = 0.8;
    feed(analyser, new Float32Array(RATE / 2));
    expect(analyser.level).toBe(0);
    expect(analyser.open).toBeLessThan(0.01);
    expect(analyser.wide).toBeCloseTo(0, 5);
  });

  it("opens the mouth for a vowel, rounded rather than spread", () => {
    const analyser = new LipSyncAnalyser(RATE);
    feed(analyser, vowel(0.3));
    expect(analyser.open).toBeGreaterThan(0.6);
    expect(analyser.level).toBeGreaterThan(0.4);
    expect(analyser.wide).toBeLessThan(-0.3);
  });

  it("reads a hiss as spread", () => {
    const analyser = new LipSyncAnalyser(RATE);
    let seed = 1;
    const hiss = new Float32Array(RATE / 4).map(() => {
      seed = (seed * 16807) % 2147483647;
      return (seed / 2147483647 - 0.5) * 0.3;
    });
    feed(analyser, hiss);
    expect(analyser.open).toBeGreaterThan(0.5);
    expect(analyser.wide).toBeGreaterThan(0.5);
  });

  it("opens about 0.07 on the first block of speech at −30 dBFS", () => {
    const analyser = new LipSyncAnalyser(RATE);
    // A full-scale square wave of amplitude a has an rms of a.
    const block = new Float32Array(BLOCK).map((_, i) => (i % 64 < 32 ? 1 : -1) * 10 ** (-30 / 20));
    analyser.analyse(block);
    expect(analyser.floor).toBeCloseTo(-55, 1);
    expect(analyser.peak).toBeCloseTo(-24, 1);
    expect(analyser.open).toBeCloseTo(0.0685, 3);
  });

  it("lets a held tone close the mouth slowly and opens it at once for a louder syllable", () => {
    const analyser = new LipSyncAnalyser(RATE);
    const held = tone(200, 1, 0.1 * Math.SQRT2); // −20 dBFS
    for (let s = 0; s < 180; s++) feed(analyser, held);
    expect(analyser.floor).toBeGreaterThan(-26);
    expect(analyser.open).toBeLessThan(0.2);
    feed(analyser, tone(200, 0.05, 0.9));
    expect(analyser.open).toBeGreaterThan(0.6);
  });

  it("keeps the mouth open through long speech, and opens it less when the voice drops after a loud passage", () => {
    const steady = new LipSyncAnalyser(RATE);
    feed(steady, vowel(0.2));
    // The noise floor creeps up under a held sound over tens of seconds, not within one sentence.
    expect(lowestOpen(steady, vowel(10))).toBeGreaterThan(0.9);

    // The speech peak falls as slowly: a voice 12 dB below a loud passage still opens the mouth
    // well, but less than the loud passage did.
    const dropping = new LipSyncAnalyser(RATE);
    feed(dropping, vowel(3, 0.28));
    expect(dropping.open).toBeGreaterThan(0.95);
    expect(lowestOpen(dropping, vowel(5))).toBeGreaterThan(0.6);
    expect(dropping.open).toBeLessThan(0.85);
  });

  it("clamps the sensitivity and leaves an empty block alone", () => {
    const analyser = new LipSyncAnalyser(RATE);
    analyser.gain = -3;
    expect(analyser.gain).toBe(0);
    analyser.gain = 40;
    expect(analyser.gain).toBe(16);
    analyser.open = 0.4;
    analyser.analyse(new Float32Array(0));
    expect([analyser.open, analyser.level, analyser.floor]).toEqual([0.4, 0, -55]);
  });
});

describe("VoiceCore", () => {
  const blocks = (n: number) => Array.from({ length: n }, () => [[new Float32Array(BLOCK).fill(0.25)]]);

  it("takes finite ratio and gain messages only, clamped", () => {
    const core = new VoiceCore(RATE);
    for (const message of [{ ratio: 10, gain: -3 }, { ratio: Number.NaN }, { gain: Infinity }, null, "x", { ratio: "2" }]) {
      core.receive(message);
    }
    expect([core.shifter.ratio, core.analyser.gain]).toEqual([4, 0]);
    core.receive({ gain: 2 });
    expect([core.shifter.ratio, core.analyser.gain]).toEqual([4, 2]);
  });

  it("posts after every sixth block and fills every output channel", () => {
    const core = new VoiceCore(RATE);
    const posted: number[] = [];
    const outputs = [[new Float32Array(BLOCK), new Float32Array(BLOCK)]];
    blocks(13).forEach((inputs, i) => {
      if (core.process(inputs, outputs)) posted.push(i + 1);
    });
    expect(posted).toEqual([6, 12]);
    expect(outputs[0][1]).toEqual(outputs[0][0]);
    expect(core.process([[]], outputs)).toBeNull();
    expect(core.process(blocks(1)[0], [])).toBeNull();
  });
});
