import { useRef, useState } from "react";
import { translate } from "../../../i18n/i18n";
import { TrialRow, useDeviceTrial } from "./DeviceTrial";
import { LevelMeter } from "./LevelMeter";
import { recordClip, type Clip, type ClipState } from "./record-clip";
import { levelAdvice, testLevel } from "./status-texts";

const RECORD_MS = 3000;
const LEVEL_EVERY_MS = 60;

const CLIP_LABELS: Readonly<Record<ClipState, string>> = {
  idle: "Record 3 seconds and play back",
  recording: "Recording…",
  playing: "Playing it back…",
};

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
  const graph = useRef<{ context: AudioContext; source: AudioNode } | null>(null);
  const clip = useRef<Clip | null>(null);

  const endClip = () => {
    clip.current?.end();
    clip.current = null;
    setClipState("idle");
  };

  const trial = useDeviceTrial("microphone", micId, onOpened, (microphone) => {
    const context = new AudioContext();
    const analyser = context.createAnalyser();
    analyser.fftSize = 1024;
    const source = context.createMediaStreamSource(microphone);
    source.connect(analyser);
    graph.current = { context, source };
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
      graph.current = null;
      setLevel(0);
    };
  });

  const record = () => {
    const open = graph.current;
    if (!open || clip.current) return;
    const finished = () => {
      clip.current = null;
      setClipState("idle");
    };
    clip.current = recordClip(open.context, open.source, RECORD_MS, outputId, setClipState, finished);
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
