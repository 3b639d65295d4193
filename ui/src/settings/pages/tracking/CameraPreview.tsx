import { useRef } from "react";
import { translate } from "../../../i18n/i18n";
import { TrialRow, useDeviceTrial } from "./DeviceTrial";

export interface CameraPreviewProps {
  cameraId: string;
  mirror: boolean;
  /** The camera is open: its name can now be listed. */
  onOpened: () => void;
}

export function CameraPreview({ cameraId, mirror, onOpened }: CameraPreviewProps) {
  const video = useRef<HTMLVideoElement>(null);
  const trial = useDeviceTrial("camera", cameraId, onOpened, (stream) => {
    const element = video.current;
    if (!element) return () => {};
    element.srcObject = stream;
    element.play().catch(() => {});
    return () => {
      element.srcObject = null;
    };
  });
  return (
    <TrialRow
      trial={trial}
      label="See what the camera sees"
      hint="Check the angle and the light. The picture stays on this computer."
      test="camera-preview"
      start="Show the picture"
      stop="Hide the picture"
    >
      <div className="preview">
        <video ref={video} className={mirror ? "mirrored" : undefined} muted autoPlay playsInline />
        <span className="caption">{translate("Your face should fill about a third of the picture, lit from the front.")}</span>
      </div>
    </TrialRow>
  );
}
