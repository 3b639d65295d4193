import { EVENTS, emitEvent, type TrackingSettings } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import type { DeviceEntry, TrackerCommand, TrackerStatus } from "../../../tracker";
import { Note, Row, Section, Select, Toggle } from "../../widgets";
import { CameraPreview } from "./CameraPreview";
import { deviceOptions } from "./devices";
import { cameraNote } from "./status-texts";
import type { ChangeTracking } from "./change-tracking";

export interface CameraSectionProps {
  tracking: TrackingSettings;
  change: ChangeTracking;
  status: TrackerStatus | null;
  cameras: DeviceEntry[];
  onOpened: () => void;
}

const CALIBRATE: TrackerCommand = { type: "calibrate" };

export function CameraSection({ tracking, change, status, cameras, onOpened }: CameraSectionProps) {
  const note = tracking.camera ? cameraNote(status, translate) : null;
  return (
    <Section title="Camera">
      <Row label="Track my face" hint="Head turns, blinks, eyebrows, smile and gaze.">
        <Toggle value={tracking.camera} onChange={(camera) => change({ camera })} label="Track my face" />
      </Row>
      {note && <Note kind={note.kind}>{<>{note.text}</>}</Note>}
      <Row label="Camera">
        <Select value={tracking.cameraId} options={deviceOptions(cameras, tracking.cameraId)} onChange={(cameraId) => change({ cameraId })} label="Camera" />
      </Row>
      <CameraPreview cameraId={tracking.cameraId} mirror={tracking.mirror} onOpened={onOpened} />
      <Row label="Mirror" hint="Lean left and the character leans toward the left of the screen.">
        <Toggle value={tracking.mirror} onChange={(mirror) => change({ mirror })} label="Mirror tracking" />
      </Row>
      <Row label="Follow raised hands" hint="Raise a hand to the camera and the character lifts theirs off the desk.">
        <Toggle value={tracking.hands} onChange={(hands) => change({ hands })} label="Follow raised hands" />
      </Row>
      <Row label="Straight-ahead pose" hint="Look at your screen the way you normally sit, then press the button.">
        <button type="button" className="btn" disabled={!status?.face} onClick={() => void emitEvent(EVENTS.trackerCommand, CALIBRATE).catch(() => {})}>
          {translate("Set as neutral")}
        </button>
      </Row>
    </Section>
  );
}
