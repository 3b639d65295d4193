import { describe, expect, it } from "vitest";
import { DEFAULT_TRACKING, VOICE_PRESETS, type TrackingSettings } from "../bridge";
import { Microphone, type MicrophoneEnvironment, type VoiceMessage } from "./microphone";
import { initialStatus, type TrackingFrame } from "./records";
import { semitoneRatio, shaperCurve, voiceGraphPlan, VOICE_PRESET_TABLE } from "./voice-presets";

const tracking = (changes: Partial<TrackingSettings> = {}): TrackingSettings => ({ ...structuredClone(DEFAULT_TRACKING), ...changes });

describe("voice presets", () => {
  it("cover every preset name in the settings' order", () => {
    expect(Object.keys(VOICE_PRESET_TABLE)).toEqual([...VOICE_PRESETS]);
  });

  it.each([
    ["changer off", { voice: false, voicePreset: "chipmunk" }, "off", 1, "none"],
    ["higher", { voice: true, voicePreset: "high", outputId: "out" }, "high:4:out", semitoneRatio(5), "none"],
    ["deeper", { voice: true, voicePreset: "deep" }, "deep:4:", semitoneRatio(-5), "none"],
    ["robot only delays", { voice: true, voicePreset: "robot" }, "robot:4:", 1, "robot"],
    ["radio only delays", { voice: true, voicePreset: "radio" }, "radio:4:", 1, "radio"],
    ["custom +12 doubles", { voice: true, voicePreset: "custom", voicePitch: 12 }, "custom:12:", 2, "none"],
    ["custom −12 halves", { voice: true, voicePreset: "custom", voicePitch: -12 }, "custom:-12:", 0.5, "none"],
  ] as const)("%s", (_, changes, key, ratio, effect) => {
    const plan = voiceGraphPlan(tracking(changes as Partial<TrackingSettings>));
    expect(plan).toMatchObject({ key, effect, voiceOn: changes.voice });
    expect(plan.ratio).toBeCloseTo(ratio, 12);
  });

  it("soft-clips from −1 to 1 through 0", () => {
    const curve = shaperCurve(4);
    expect(curve.length).toBe(1024);
    expect([curve[0], curve[1023]]).toEqual([-1, 1]);
    expect(Math.abs(curve[511] + curve[512])).toBeLessThan(1e-6);
    expect(curve[768]).toBeGreaterThan(0.9); // x = 0.5 is already near full
  });
});

/** Just enough of Web Audio to follow the graph the microphone builds. */
class FakeNode {
  readonly links: FakeNode[] = [];
  gain = { value: 1 };
  frequency = { value: 0 };
  type = "";
  curve: Float32Array | null = null;
  started = false;
  stopped = false;
  readonly posted: unknown[] = [];
  readonly port = { postMessage: (m: unknown) => this.posted.push(m), onmessage: null as null | ((e: { data: VoiceMessage }) => void) };
  constructor(readonly kind: string) {}
  connect(target: FakeNode | { value: number }) {
    if (target instanceof FakeNode) this.links.push(target);
    return target;
  }
  disconnect() {
    this.links.length = 0;
  }
  start() {
    this.started = true;
  }
  stop() {
    this.stopped = true;
  }
}

class FakeContext {
  readonly destination = new FakeNode("destination");
  closed = false;
  sinks: string[] = [];
  createGain = () => new FakeNode("gain");
  createOscillator = () => new FakeNode("oscillator");
  createBiquadFilter = () => new FakeNode("biquad");
  createWaveShaper = () => new FakeNode("shaper");
  createMediaStreamSource = () => new FakeNode("source");
  resume = async () => undefined;
  close = async () => void (this.closed = true);
  constructor(readonly setSinkId?: (id: string) => Promise<void>) {}
}

interface HarnessOptions {
  setSinkId?: (id: string) => Promise<void>;
  /** Settles when the system answers the request for that microphone; a rejection refuses it. */
  answer?: (micId: string) => Promise<void>;
  /** Settles when the n-th voice worklet (from 1) has loaded; a rejection fails the load. */
  workletLoaded?: (n: number) => Promise<void>;
}

function harness(options: HarnessOptions = {}) {
  const status = initialStatus();
  const emitted: TrackingFrame[] = [];
  const order: string[] = [];
  /** One track per microphone opened, named by the microphone's id. */
  const tracks: { mic: string; stopped: boolean }[] = [];
  const context = new FakeContext(options.setSinkId);
  context.close = async () => void ((context.closed = true), order.push("context closed"));
  /** One worklet node per start. */
  const nodes: FakeNode[] = [];
  const asked: MediaStreamConstraints[] = [];
  const env: MicrophoneEnvironment = {
    getUserMedia: async (constraints) => {
      asked.push(constraints);
      const mic = ((constraints.audio as MediaTrackConstraints).deviceId as { exact: string } | undefined)?.exact ?? "";
      await options.answer?.(mic);
      const opened = { mic, stopped: false };
      tracks.push(opened);
      const track = { stop: () => ((opened.stopped = true), order.push("track stopped")) };
      return { getTracks: () => [track] } as unknown as MediaStream;
    },
    createContext: () => context as unknown as AudioContext,
    createVoiceNode: async () => {
      const node = new FakeNode("worklet");
      nodes.push(node);
      await options.workletLoaded?.(nodes.length);
      return node as unknown as AudioWorkletNode;
    },
    emit: (frame) => emitted.push(frame),
    refreshDevices: async () => undefined,
  };
  const mic = new Microphone(env, status);
  const latest = () => nodes.at(-1)!;
  const say = (open: number, wide: number, level: number) => latest().port.onmessage!({ data: { open, wide, level } });
  /** The kinds of nodes on every path from the worklet to the speakers. */
  const paths = (from: FakeNode = latest(), trail: string[] = []): string[] =>
    from === context.destination ? [trail.join(" → ")] : from.links.flatMap((next) => paths(next, [...trail, next.kind]));
  return {
    status,
    emitted,
    tracks,
    context,
    nodes,
    mic,
    say,
    paths,
    asked,
    order,
    /** The worklet node of the latest start. */
    get node() {
      return latest();
    },
  };
}

describe("Microphone", () => {
  it("opens the microphone mono without echo cancellation or gain control, and tells the worklet the pitch", async () => {
    const h = harness();
    await h.mic.sync(tracking({ mic: true, micId: "usb", voice: true, voicePreset: "custom", voicePitch: 12, micGain: 2 }));
    expect(h.asked).toEqual([{
      audio: { deviceId: { exact: "usb" }, echoCancellation: false, noiseSuppression: true, autoGainControl: false, channelCount: 1 },
    }]);
    expect(h.status).toMatchObject({ mic: "on", micError: null, voice: true });
    expect(h.node.posted).toEqual([{ ratio: 2, gain: 2 }]);
    expect(h.paths()).toEqual(["gain → destination"]);
  });

  it("sends voice frames while lip sync is on, and one inactive frame when it is turned off", async () => {
    const h = harness();
    const settings = tracking({ mic: true });
    await h.mic.sync(settings);
    h.say(0.5, 0.5, 0.4);
    await h.mic.sync({ ...settings, lipSync: false });
    h.say(0.6, 0, 0.5);
    h.say(0.7, 0, 0.6);
    expect(h.emitted).toEqual([
      { source: "voice", active: true, params: { mouthOpen: 0.5, mouthWide: 0.3 } },
      { source: "voice", active: false, params: {} },
    ]);
    expect(h.status.level).toBe(0.6);
  });

  it("with the changer off keeps the worklet running silently", async () => {
    const h = harness();
    await h.mic.sync(tracking({ mic: true, voice: false }));
    expect(h.node.posted).toEqual([{ ratio: 1, gain: 1 }]);
    expect(h.paths()).toEqual(["gain → destination"]);
    expect(h.node.links[0].gain.value).toBe(0);
    expect(h.status.voice).toBe(false);
  });

  it("builds the robot and radio effects, rebuilding only when the graph changes", async () => {
    const h = harness();
    const robot = tracking({ mic: true, voice: true, voicePreset: "robot" });
    await h.mic.sync(robot);
    expect(h.paths().sort()).toEqual(["gain → gain → destination", "gain → gain → destination"]);
    const ring = h.node.links[0];
    await h.mic.sync({ ...robot, micGain: 3 });
    expect(h.node.links[0]).toBe(ring); // the same graph; the sensitivity goes to the worklet alone
    expect(h.node.posted.at(-1)).toEqual({ gain: 3 });
    await h.mic.sync({ ...robot, voicePreset: "radio" });
    expect(h.paths()).toEqual(["biquad → biquad → shaper → gain → destination"]);
    expect(h.node.links[0]).toMatchObject({ type: "highpass", frequency: { value: 520 } });
  });

  it("without output selection says so for a chosen output, and plays on the default one", async () => {
    const h = harness();
    await h.mic.sync(tracking({ mic: true, voice: true, outputId: "cable" }));
    expect(h.status.micError).toBe("Could not use the chosen output: This system plays the changed voice on the default output only.");
    expect(h.status.mic).toBe("on");
    await h.mic.sync(tracking({ mic: true, voice: true, outputId: "" }));
    expect(h.status.micError).toBeNull();
  });

  it("routes to the chosen output where the engine can, and reports an unplugged one", async () => {
    const chosen: string[] = [];
    const h = harness({
      setSinkId: async (id) => {
        chosen.push(id);
        if (id === "gone") throw new DOMException("x", "NotFoundError");
      },
    });
    await h.mic.sync(tracking({ mic: true, voice: true, outputId: "headset" }));
    await h.mic.sync(tracking({ mic: true, voice: true, outputId: "gone" }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(chosen).toEqual(["headset", "gone"]);
    expect(h.status.micError).toBe("Could not use the chosen output: No such device is connected.");
  });

  it("stops everything when switched off, ending the voice frames", async () => {
    const h = harness();
    await h.mic.sync(tracking({ mic: true }));
    h.say(0.5, 0, 0.5);
    await h.mic.sync(tracking({ mic: false }));
    expect(h.order).toEqual(["context closed", "track stopped"]);
    expect(h.status).toMatchObject({ mic: "off", level: 0, voice: false });
    expect(h.emitted.at(-1)).toEqual({ source: "voice", active: false, params: {} });
  });

  it.each([
    ["the system refuses the microphone", { answer: () => Promise.reject(new DOMException("denied", "NotAllowedError")) }, "Access was blocked. Allow apps to use this device in your desktop's privacy settings.", []],
    ["the voice worklet does not load", { workletLoaded: () => Promise.reject(new Error("The worklet module could not be loaded.")) }, "The worklet module could not be loaded.", [{ mic: "", stopped: true }]],
  ] as const)("when %s: the error state with its reason, nothing left open, no retry until the setting changes", async (_, options, text, tracks) => {
    const h = harness(options);
    await h.mic.sync(tracking({ mic: true }));
    expect(h.status).toMatchObject({ mic: "error", micError: text, level: 0, voice: false });
    expect(h.tracks).toEqual(tracks);
    await h.mic.sync(tracking({ mic: true, lipSync: false }));
    expect(h.asked).toHaveLength(1);
    await h.mic.sync(tracking({ mic: true, micId: "usb" }));
    expect(h.asked).toHaveLength(2);
  });

  it.each(["asks for the microphone", "loads the voice worklet"])("a switch while it %s leaves only the newer microphone open", async (moment) => {
    let release = () => undefined as void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const h = harness({
      answer: (micId) => (moment === "asks for the microphone" && micId === "a" ? held : Promise.resolve()),
      workletLoaded: (n) => (moment === "loads the voice worklet" && n === 1 ? held : Promise.resolve()),
    });
    const first = h.mic.sync(tracking({ mic: true, micId: "a" }));
    await new Promise((resolve) => setTimeout(resolve, 0)); // the first start waits where the table says
    await h.mic.sync(tracking({ mic: true, micId: "b" }));
    release();
    await first;
    expect([...h.tracks].sort((x, y) => x.mic.localeCompare(y.mic))).toEqual([
      { mic: "a", stopped: true },
      { mic: "b", stopped: false },
    ]);
    expect(h.status).toMatchObject({ mic: "on", micError: null });
    // Only the newer start's worklet is listened to.
    expect(h.nodes.map((node) => node.port.onmessage !== null)).toEqual(moment === "asks for the microphone" ? [true] : [false, true]);
  });
});
