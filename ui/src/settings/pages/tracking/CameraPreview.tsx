import { useEffect, useRef, useState } from "react";
import { translate } from "../../../stage/i18n";
import { Note, Row } from "../../widgets";
import { stopTracks } from "./find-devices";
import { previewErrorText } from "./status-texts";

export interface CameraPreviewProps {
  cameraId: string;
  mirror: boolean;
  /** The camera is open: its name can now be listed. */
  onOpened: () => void;
}

export function CameraPreview({ cameraId, mirror, onOpened }: CameraPreviewProps) {
  const [shown, setShown] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const video = useRef<HTMLVideoElement>(null);
  const opened = useRef(onOpened);
  opened.current = onOpened;

  useEffect(() => {
    const element = video.current;
    if (!shown || !element) return;
    let stream: MediaStream | null = null;
    let cancelled = false;
    const open = async () => navigator.mediaDevices.getUserMedia({ video: cameraId ? { deviceId: { exact: cameraId } } : true });
    open()
      .then((opening) => {
        if (cancelled) return stopTracks(opening);
        stream = opening;
        element.srcObject = opening;
        element.play().catch(() => {});
        opened.current();
      })
      .catch((failure: unknown) => {
        if (cancelled) return;
        setShown(false);
        setError(previewErrorText(failure, "camera"));
      });
    return () => {
      cancelled = true;
      // The video lets go of the stream before its tracks stop: the other order can hang WebKit.
      element.srcObject = null;
      if (stream) stopTracks(stream);
    };
  }, [shown, cameraId]);

  const toggle = () => {
    setError(null);
    setShown(!shown);
  };
  return (
    <>
      <Row label="See what the camera sees" hint="Check the angle and the light. The picture stays on this computer.">
        <button type="button" className="btn" data-test="camera-preview" onClick={toggle}>
          {translate(shown ? "Hide the picture" : "Show the picture")}
        </button>
      </Row>
      {shown && (
        <div className="preview">
          <video ref={video} className={mirror ? "mirrored" : undefined} muted autoPlay playsInline />
          <span className="caption">{translate("Your face should fill about a third of the picture, lit from the front.")}</span>
        </div>
      )}
      {error && <Note kind="bad">{error}</Note>}
    </>
  );
}
