// The microphone half of the tracker: one audio worklet ("vask-voice") shifts the pitch and
// measures the mouth; its results become voice frames, and the changed voice plays through the
// voice graph of the chosen preset.

import type { TrackingSettings } from "../bridge";
import { stopTracks, type StreamLike } from "./camera";
import { deviceErrorText, NO_OUTPUT_CHOICE, OUTPUT_ERROR_PREFIX } from "./errors";
import { inactiveFrame, type TrackerStatus, type TrackingFrame } from "./records";
import {
  RADIO_DRIVE,
  RADIO_HIGH_PASS_HZ,
  RADIO_LOW_PASS_HZ,
  ROBOT_DRY,
  ROBOT_HZ,
  shaperCurve,
  voiceGraphPlan,
  type VoiceGraphPlan,
} from "./voice-presets";

/** What the worklet posts after every sixth block. */
export interface VoiceMessage {
  open: number;
  wide: number;
  level: number;
}

export interface MicrophoneEnvironment {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  createContext(): AudioContext;
  /** Loads the worklet module into the context and makes its "vask-voice" node. */
  createVoiceNode(context: AudioContext): Promise<AudioWorkletNode>;
  emit(frame: TrackingFrame): void;
  refreshDevices(): Promise<void>;
}

export function microphoneConstraints(micId: string): MediaStreamConstraints {
  return {
    audio: {
      ...(micId ? { deviceId: { exact: micId } } : {}),
      echoCancellation: false,
      noiseSuppression: true,
      autoGainControl: false,
      channelCount: 1,
    },
  };
}

function gainNode(context: AudioContext, gain: number): GainNode {
  const node = context.createGain();
  node.gain.value = gain;
  return node;
}

function filterNode(context: AudioContext, type: BiquadFilterType, frequency: number): BiquadFilterNode {
  const node = context.createBiquadFilter();
  node.type = type;
  node.frequency.value = frequency;
  return node;
}

type SinkSelectable = AudioContext & { setSinkId?: (id: string) => Promise<void> };

export class Microphone {
  private key = "";
  private stream: MediaStream | null = null;
  private context: AudioContext | null = null;
  private node: AudioWorkletNode | null = null;
  private effects: AudioNode[] = [];
  private oscillators: OscillatorNode[] = [];
  private graphKey = "";
  private sentGain = Number.NaN;
  private voiceActive = false;
  private settings: TrackingSettings | null = null;

  constructor(
    private readonly env: MicrophoneEnvironment,
    private readonly status: TrackerStatus,
  ) {}

  async sync(settings: TrackingSettings): Promise<void> {
    this.settings = settings;
    const key = settings.mic ? "on:" + settings.micId : "";
    if (key !== this.key) {
      this.stop();
      if (!settings.mic) return;
      if (!(await this.start(key, settings.micId))) return;
    }
    if (this.settings) this.buildVoiceGraph(this.settings);
  }

  stop(): void {
    // The audio graph lets go of the stream before its tracks stop, as the camera's video does.
    if (this.node) this.node.port.onmessage = null;
    this.node = null;
    this.effects = [];
    this.oscillators = [];
    void this.context?.close().catch(() => undefined);
    this.context = null;
    if (this.stream) stopTracks(this.stream as StreamLike);
    this.stream = null;
    this.key = "";
    this.graphKey = "";
    this.sentGain = Number.NaN;
    this.status.mic = "off";
    this.status.level = 0;
    this.status.voice = false;
    if (this.voiceActive) this.env.emit(inactiveFrame("voice"));
    this.voiceActive = false;
  }

  /** Opens the microphone and the worklet; false when it failed or a newer setting took over. */
  private async start(key: string, micId: string): Promise<boolean> {
    this.key = key;
    this.status.mic = "starting";
    this.status.micError = null;
    try {
      const stream = await this.env.getUserMedia(microphoneConstraints(micId));
      if (this.key !== key) {
        stopTracks(stream);
        return false;
      }
      this.stream = stream;
      const context = this.env.createContext();
      this.context = context;
      const node = await this.env.createVoiceNode(context);
      if (this.key !== key) return false;
      this.node = node;
      node.port.onmessage = (event: MessageEvent<VoiceMessage>) => this.onVoice(event.data);
      context.createMediaStreamSource(stream).connect(node);
      await context.resume();
      if (this.key !== key) return false;
      this.status.mic = "on";
      await this.env.refreshDevices();
      return this.key === key;
    } catch (error) {
      if (this.key !== key) return false;
      this.stop();
      this.key = key; // the same settings are not retried until they change
      this.status.mic = "error";
      this.status.micError = deviceErrorText(error);
      return false;
    }
  }

  private onVoice(message: VoiceMessage): void {
    this.status.level = message.level;
    if (this.settings?.lipSync) {
      this.env.emit({ source: "voice", active: true, params: { mouthOpen: message.open, mouthWide: message.wide * 0.6 } });
      this.voiceActive = true;
    } else if (this.voiceActive) {
      this.env.emit(inactiveFrame("voice"));
      this.voiceActive = false;
    }
  }

  private buildVoiceGraph(settings: TrackingSettings): void {
    const context = this.context;
    const node = this.node;
    if (!context || !node) return;
    const plan = voiceGraphPlan(settings);
    if (plan.key === this.graphKey) {
      // The sensitivity is not part of the graph: pass a change on at once.
      if (plan.gain !== this.sentGain) node.port.postMessage({ gain: plan.gain });
      this.sentGain = plan.gain;
      return;
    }
    this.graphKey = plan.key;

    node.disconnect();
    for (const oscillator of this.oscillators) oscillator.stop();
    for (const effect of this.effects) effect.disconnect();
    this.effects = [];
    this.oscillators = [];

    node.port.postMessage({ ratio: plan.ratio, gain: plan.gain });
    this.sentGain = plan.gain;
    this.status.voice = plan.voiceOn;

    if (!plan.voiceOn) {
      // The worklet keeps running for lip sync; nothing is heard.
      const mute = gainNode(context, 0);
      node.connect(mute).connect(context.destination);
      this.effects.push(mute);
      return;
    }
    const output = gainNode(context, 1);
    output.connect(context.destination);
    this.effects.push(output, ...this.connectEffect(context, node, output, plan));
    void this.routeOutput(context, plan);
  }

  private connectEffect(context: AudioContext, node: AudioNode, output: AudioNode, plan: VoiceGraphPlan): AudioNode[] {
    if (plan.effect === "robot") {
      // Ring modulation: the oscillator drives a gain of 0, so the voice is multiplied by the sine.
      const ring = gainNode(context, 0);
      const carrier = context.createOscillator();
      carrier.type = "sine";
      carrier.frequency.value = ROBOT_HZ;
      carrier.connect(ring.gain);
      carrier.start();
      this.oscillators.push(carrier);
      const dry = gainNode(context, ROBOT_DRY);
      node.connect(ring).connect(output);
      node.connect(dry).connect(output);
      return [ring, carrier, dry];
    }
    if (plan.effect === "radio") {
      const highPass = filterNode(context, "highpass", RADIO_HIGH_PASS_HZ);
      const lowPass = filterNode(context, "lowpass", RADIO_LOW_PASS_HZ);
      const shaper = context.createWaveShaper();
      shaper.curve = shaperCurve(RADIO_DRIVE);
      node.connect(highPass).connect(lowPass).connect(shaper).connect(output);
      return [highPass, lowPass, shaper];
    }
    node.connect(output);
    return [];
  }

  /** Sends the context's sound to the chosen output where the engine can choose one. */
  private async routeOutput(context: SinkSelectable, plan: VoiceGraphPlan): Promise<void> {
    const clearOutputError = () => {
      if (this.status.micError?.startsWith(OUTPUT_ERROR_PREFIX)) this.status.micError = null;
    };
    if (typeof context.setSinkId !== "function") {
      if (plan.outputId) this.status.micError = OUTPUT_ERROR_PREFIX + NO_OUTPUT_CHOICE;
      else clearOutputError();
      return;
    }
    try {
      await context.setSinkId(plan.outputId);
      if (this.context === context) clearOutputError();
    } catch (error) {
      if (this.context === context) this.status.micError = OUTPUT_ERROR_PREFIX + deviceErrorText(error);
    }
  }
}
