// The microphone test's "record and play back": the samples are taken straight from the audio graph
// and played from memory. WebKitGTK's media recorder cannot be created where GStreamer has no
// encoder for its container, and a clip that never leaves this page needs no format at all.

export type ClipState = "idle" | "recording" | "playing";

/** One recording and its playback; `end` lets go of everything it holds. */
export interface Clip {
  end(): void;
}

type SinkChoosing = AudioContext & { setSinkId?: (id: string) => Promise<void> };

/** How long past a clip's own length its end may take before the test stops waiting for it. */
const END_GRACE_MS = 1000;

/**
 * Records `ms` of `source` (a node of `context`), then plays it once on the context's output: on
 * `outputId` when set and the context can choose its output (a failure to choose is ignored).
 * `show` follows the state; `finished` runs once when the playback ends or fails.
 */
export function recordClip(context: AudioContext, source: AudioNode, ms: number, outputId: string, show: (state: ClipState) => void, finished: () => void): Clip {
  let ended = false;
  const frames = Math.round((context.sampleRate * ms) / 1000);
  const taken = new Float32Array(frames);
  let at = 0;
  // A node that passes nothing on: it only copies what the microphone gives it.
  const tap = context.createScriptProcessor(4096, 1, 1);
  tap.onaudioprocess = (event) => {
    event.outputBuffer.getChannelData(0).fill(0);
    const input = event.inputBuffer.getChannelData(0);
    const count = Math.min(input.length, frames - at);
    if (count > 0) taken.set(input.subarray(0, count), at);
    at += Math.max(0, count);
  };
  source.connect(tap);
  tap.connect(context.destination);

  let player: AudioBufferSourceNode | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stopTaking = () => {
    tap.onaudioprocess = null;
    tap.disconnect();
    try {
      source.disconnect(tap);
    } catch {
      // already apart
    }
  };
  const done = () => {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    if (player) {
      player.onended = null;
      player.disconnect();
    }
    finished();
  };
  const play = async () => {
    stopTaking();
    if (at === 0) return done();
    const clip = context.createBuffer(1, at, context.sampleRate);
    clip.copyToChannel(taken.subarray(0, at), 0);
    const sink = context as SinkChoosing;
    if (outputId && typeof sink.setSinkId === "function") await sink.setSinkId(outputId).catch(() => {});
    if (ended) return;
    player = context.createBufferSource();
    player.buffer = clip;
    player.connect(context.destination);
    player.onended = done;
    show("playing");
    player.start();
    // A context that stops running never says the clip ended.
    timer = setTimeout(done, clip.duration * 1000 + END_GRACE_MS);
  };
  timer = setTimeout(() => void play().catch(done), ms);
  show("recording");
  return {
    end() {
      if (!ended) stopTaking();
      ended = true;
      clearTimeout(timer);
      if (player) {
        player.onended = null;
        try {
          player.stop();
        } catch {
          // never started
        }
        player.disconnect();
      }
    },
  };
}
