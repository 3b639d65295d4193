// What the camera preview and the microphone test share: a button that opens one device for a
// while, the device reopened when another is chosen, and the error text when it cannot be opened.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { translate } from "../../../i18n/i18n";
import { Note, Row } from "../../widgets";
import { stopTracks } from "./find-devices";
import { previewErrorText, type PreviewDevice } from "./status-texts";

/** Takes the opened device's stream; gives back what lets go of it before its tracks stop. */
export type UseStream = (stream: MediaStream) => () => void;

export interface DeviceTrial {
  on: boolean;
  error: string | null;
  toggle(): void;
}

/**
 * Keeps `device` open while on. `onOpened` runs once it is open (its name can then be listed);
 * a failure switches the trial off with the error text.
 */
export function useDeviceTrial(device: PreviewDevice, deviceId: string, onOpened: () => void, use: UseStream): DeviceTrial {
  const [on, setOn] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef({ onOpened, use });
  latest.current = { onOpened, use };

  useEffect(() => {
    if (!on) return;
    let cancelled = false;
    let stream: MediaStream | null = null;
    let release: (() => void) | undefined;
    const wanted = deviceId ? { deviceId: { exact: deviceId } } : true;
    const open = async () => navigator.mediaDevices.getUserMedia(device === "camera" ? { video: wanted } : { audio: wanted });
    open()
      .then((opening) => {
        if (cancelled) return stopTracks(opening);
        stream = opening;
        release = latest.current.use(opening);
        latest.current.onOpened();
      })
      .catch((failure: unknown) => {
        if (cancelled) return;
        setOn(false);
        setError(previewErrorText(failure, device));
      });
    return () => {
      cancelled = true;
      // Whatever plays the stream lets go of it before its tracks stop: the other order can hang WebKit.
      release?.();
      if (stream) stopTracks(stream);
    };
  }, [on, device, deviceId]);

  const toggle = () => {
    setError(null);
    setOn(!on);
  };
  return { on, error, toggle };
}

export interface TrialRowProps {
  trial: DeviceTrial;
  label: string;
  hint: string;
  /** The button's data-test name. */
  test: string;
  start: string;
  stop: string;
  /** Shown while the trial is on. */
  children: ReactNode;
}

export function TrialRow({ trial, label, hint, test, start, stop, children }: TrialRowProps) {
  return (
    <>
      <Row label={label} hint={hint}>
        <button type="button" className="btn" data-test={test} onClick={trial.toggle}>
          {translate(trial.on ? stop : start)}
        </button>
      </Row>
      {trial.on && children}
      {trial.error && <Note kind="bad">{trial.error}</Note>}
    </>
  );
}
