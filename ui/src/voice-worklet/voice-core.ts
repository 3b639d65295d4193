// The "vask-voice" processor's work on each render quantum, apart from the worklet's own globals so
// that it runs (and is measured) outside an audio thread too.

import { LipSyncAnalyser } from "./lip-sync";
import { PitchShifter } from "./pitch-shifter";

export interface VoiceResult {
  open: number;
  wide: number;
  level: number;
}

const POST_EVERY_BLOCKS = 6;

export class VoiceCore {
  readonly shifter: PitchShifter;
  readonly analyser: LipSyncAnalyser;
  private blocks = 0;

  constructor(sampleRate: number) {
    this.shifter = new PitchShifter(sampleRate);
    this.analyser = new LipSyncAnalyser(sampleRate);
  }

  /** {ratio, gain} from the page; a missing or non-finite value is ignored. */
  receive(message: unknown): void {
    if (typeof message !== "object" || message === null) return;
    const { ratio, gain } = message as { ratio?: unknown; gain?: unknown };
    if (typeof ratio === "number" && Number.isFinite(ratio)) this.shifter.ratio = ratio;
    if (typeof gain === "number" && Number.isFinite(gain)) this.analyser.gain = gain;
  }

  /** Runs one block; returns the result to post to the page after every sixth block, else null. */
  process(inputs: Float32Array[][], outputs: Float32Array[][]): VoiceResult | null {
    const input = inputs[0]?.[0];
    const channels = outputs[0];
    const output = channels?.[0];
    if (!input || !output) return null;
    this.shifter.process(input, output);
    for (let c = 1; c < channels.length; c++) channels[c].set(output);
    this.analyser.analyse(input);
    this.blocks += 1;
    if (this.blocks % POST_EVERY_BLOCKS !== 0) return null;
    const a = this.analyser;
    return { open: a.open, wide: a.wide, level: a.level };
  }
}
