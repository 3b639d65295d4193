import { useEffect, useRef, useState } from "react";
import { translate } from "../../../stage/i18n";
import { Note, Row } from "../../widgets";
import { LevelMeter } from "./LevelMeter";
import { stopTracks } from "./find-devices";
import { levelAdvice, previewErrorText, testLevel } from "./status-texts";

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
  const [on, setOn] = useState(false);
  const [level, setLevel] = useState(0);
  const [clipState, setClipState] = useState<ClipState>("idle");
  const [error, setError] = useState<string | null>(null);
  const stream = useRef<MediaStream | null>(null);
  const clip = useRef<Clip | null>(null);
  const opened = useRef(onOpened);
  opened.current = onOpened;

  const endClip = () => {
    clip.current?.end();
    clip.current = null;
    setClipState("idle");
  };

  useEffect(() => {
    if (!on) return;
    let cancelled = false;
    let microphone: MediaStream | null = null;
    let context: AudioContext | null = null;
    let source: MediaStreamAudioSourceNode | null = null;
    let timer: ReturnType<typeof setInterval> | undefined;
    const open = async () => navigator.mediaDevices.getUserMedia({ audio: micId ? { deviceId: { exact: micId } } : true });
    open()
      .then((opening) => {
        if (cancelled) return stopTracks(opening);
        microphone = opening;
        stream.current = opening;
        opened.current();
        context = new AudioContext();
        const analyser = context.createAnalyser();
        analyser.fftSize = 1024;
        source = context.createMediaStreamSource(opening);
        source.connect(analyser);
        const samples = new Float32Array(analyser.fftSize);
        timer = setInterval(() => {
          analyser.getFloatTimeDomainData(samples);
          setLevel(testLevel(samples));
        }, LEVEL_EVERY_MS);
        void context.resume().catch(() => {});
      })
      .catch((failure: unknown) => {
        if (cancelled) return;
        setOn(false);
        setError(previewErrorText(failure, "microphone"));
      });
    return () => {
      cancelled = true;
      clearInterval(timer);
      endClip();
      // The audio graph lets go of the stream before its tracks stop, as the tracker's does.
      source?.disconnect();
      void context?.close().catch(() => {});
      stream.current = null;
      if (microphone) stopTracks(microphone);
      setLevel(0);
    };
  }, [on, micId]);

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

  const toggle = () => {
    setError(null);
    setOn(!on);
  };
  return (
    <>
      <Row label="Try the microphone" hint="Watch the bar move as you speak, then record three seconds and hear them back.">
        <button type="button" className="btn" data-test="mic-test" onClick={toggle}>
          {translate(on ? "Stop trying" : "Try the microphone")}
        </button>
      </Row>
      {on && (
        <div className="mic-test">
          <LevelMeter level={level} />
          <span className="muted">{translate(levelAdvice(level))}</span>
          <button type="button" className="btn" disabled={clipState !== "idle"} onClick={record}>
            {translate(CLIP_LABELS[clipState])}
          </button>
        </div>
      )}
      {error && <Note kind="bad">{error}</Note>}
    </>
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
