// Test page: the tracker's microphone half on the real Web Audio engine, rendered offline. The
// microphone is a 440 Hz sine; the voice worklet and the preset's graph are the tracker's own.
import workletUrl from "../../src/voice-worklet/processor?worker&url";
import { DEFAULT_TRACKING, type VoicePreset } from "../../src/bridge";
import { Microphone } from "../../src/tracker/microphone";
import { initialStatus } from "../../src/tracker/records";

declare global {
  interface Window {
    /** One second of what the speakers get with the voice changer on that preset. */
    renderVoice(preset: VoicePreset, sampleRate: number): Promise<number[]>;
  }
}

window.renderVoice = async (preset, sampleRate) => {
  const context = new OfflineAudioContext({ numberOfChannels: 1, length: sampleRate, sampleRate });
  Object.assign(context, {
    createMediaStreamSource: () => {
      const sine = context.createOscillator();
      sine.frequency.value = 440;
      sine.start();
      return sine;
    },
    resume: async () => undefined,
    close: async () => undefined,
  });
  const microphone = new Microphone(
    {
      getUserMedia: async () => ({ getTracks: () => [] }) as unknown as MediaStream,
      createContext: () => context as unknown as AudioContext,
      createVoiceNode: async (c) => {
        await c.audioWorklet.addModule(workletUrl);
        return new AudioWorkletNode(c, "vask-voice", { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2] });
      },
      emit: () => undefined,
      refreshDevices: async () => undefined,
    },
    initialStatus(),
  );
  await microphone.sync({ ...structuredClone(DEFAULT_TRACKING), mic: true, voice: true, voicePreset: preset });
  const rendered = await context.startRendering();
  return Array.from(rendered.getChannelData(0));
};
document.documentElement.dataset.ready = "1";
