import { useRef, useState } from "react";
import { translate } from "../../../stage/i18n";
import { TrialRow, useDeviceTrial } from "./DeviceTrial";
import { LevelMeter } from "./LevelMeter";
import { levelAdvice, testLevel } from "./status-texts";

const RECORD_MS = 3000;
const LEVEL_EVERY_MS = 60;

type ClipState = "idle" | "recording" | "playing";

const CLIP_LABELS: Readonly<Record<ClipState, string>> = {
  idle: "Record 3 seconds and play back",
  recording: "Recording…",
  playing: "Playing it back…",
};

/** One recording and its playback; `end` lets go of everything it holds. */
interface Clip {
  end(): void;
}

type SinkChoosing = HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };

export interface MicrophoneTestProps {
  micId: string;
  /** The voice output; the recording plays there when the player can choose its output. */
  outputId: string;
  /** The microphone is open: its name can now be listed. */
  onOpened: () => void;
}

export function MicrophoneTest({ micId, outputId, onOpened }: MicrophoneTestProps) {
  const [level, setLevel] = useState(0);
  const [clipState, setClipState] = useState<ClipState>("idle");
  const stream = useRef<MediaStream | null>(null);
  const clip = useRef<Clip | null>(null);

  const endClip = () => {
    clip.current?.end();
    clip.current = null;
    setClipState("idle");
  };

  const trial = useDeviceTrial("microphone", micId, onOpened, (microphone) => {
    stream.current = microphone;
    const context = new AudioContext();
    const analyser = context.createAnalyser();
    analyser.fftSize = 1024;
    const source = context.createMediaStreamSource(microphone);
    source.connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    const timer = setInterval(() => {
      analyser.getFloatTimeDomainData(samples);
      setLevel(testLevel(samples));
    }, LEVEL_EVERY_MS);
    void context.resume().catch(() => {});
    return () => {
      clearInterval(timer);
      endClip();
      source.disconnect();
      void context.close().catch(() => {});
      stream.current = null;
      setLevel(0);
    };
  });

  const record = () => {
    const microphone = stream.current;
    if (!microphone || clip.current || typeof MediaRecorder === "undefined") return;
    const finished = () => {
      clip.current = null;
      setClipState("idle");
    };
    try {
      clip.current = recordAndPlay(microphone, outputId, setClipState, finished);
    } catch {
      finished(); // a recorder that cannot take this stream
    }
  };

  return (
    <TrialRow
      trial={trial}
      label="Try the microphone"
      hint="Watch the bar move as you speak, then record three seconds and hear them back."
      test="mic-test"
      start="Try the microphone"
      stop="Stop trying"
    >
      <div className="mic-test">
        <LevelMeter level={level} />
        <span className="muted">{translate(levelAdvice(level))}</span>
        <button type="button" className="btn" disabled={clipState !== "idle"} onClick={record}>
          {translate(CLIP_LABELS[clipState])}
        </button>
      </div>
    </TrialRow>
  );
}

/** Records three seconds in the recorder's own format, then plays them once. */
function recordAndPlay(microphone: MediaStream, outputId: string, show: (state: ClipState) => void, finished: () => void): Clip {
  let ended = false;
  let url = "";
  let player: HTMLAudioElement | null = null;
  const recorder = new MediaRecorder(microphone);
  const pieces: Blob[] = [];
  const release = () => {
    if (url) URL.revokeObjectURL(url);
    url = "";
    player?.pause();
    player = null;
  };
  const done = () => {
    if (ended) return;
    ended = true;
    release();
    finished();
  };
  const play = async () => {
    url = URL.createObjectURL(new Blob(pieces, { type: recorder.mimeType }));
    const audio: SinkChoosing = new Audio(url);
    player = audio;
    audio.onended = done;
    audio.onerror = done;
    if (outputId && typeof audio.setSinkId === "function") await audio.setSinkId(outputId).catch(() => {});
    if (ended) return;
    show("playing");
    await audio.play();
  };
  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) pieces.push(event.data);
  };
  recorder.onstop = () => {
    if (!ended) play().catch(done);
  };
  const timer = setTimeout(() => {
    if (recorder.state !== "inactive") recorder.stop();
  }, RECORD_MS);
  recorder.start();
  show("recording");
  return {
    end() {
      ended = true;
      clearTimeout(timer);
      recorder.ondataavailable = null;
      recorder.onstop = null;
      if (recorder.state !== "inactive") recorder.stop();
      release();
    },
  };
}
