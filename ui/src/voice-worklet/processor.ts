// The audio worklet module: registers "vask-voice" (one input, one output).

import { VoiceCore } from "./voice-core";

interface AudioWorkletProcessorBase {
  readonly port: MessagePort;
}
declare const AudioWorkletProcessor: { prototype: AudioWorkletProcessorBase; new (): AudioWorkletProcessorBase };
declare const sampleRate: number;
declare function registerProcessor(name: string, processor: new () => AudioWorkletProcessorBase): void;

class VaskVoiceProcessor extends AudioWorkletProcessor {
  private readonly core = new VoiceCore(sampleRate);

  constructor() {
    super();
    this.port.onmessage = (event: MessageEvent) => this.core.receive(event.data);
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    const result = this.core.process(inputs, outputs);
    if (result) this.port.postMessage(result);
    return true; // keep running while the page lives
  }
}

registerProcessor("vask-voice", VaskVoiceProcessor);
