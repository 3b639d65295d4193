import type { TrackingSettings } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import type { DeviceEntry, TrackerStatus } from "../../../tracker";
import { Note, Row, Section, Select, Slider, Toggle } from "../../widgets";
import { LevelMeter } from "./LevelMeter";
import { MicrophoneTest } from "./MicrophoneTest";
import { deviceOptions } from "./devices";
import { microphoneNote } from "./status-texts";
import type { ChangeTracking } from "./change-tracking";

export interface MicrophoneSectionProps {
  tracking: TrackingSettings;
  change: ChangeTracking;
  status: TrackerStatus | null;
  mics: DeviceEntry[];
  /** The changed voice can be sent to a chosen output here. */
  outputChoice: boolean;
  onOpened: () => void;
}

const times = (gain: number) => `${gain}×`;

export function MicrophoneSection({ tracking, change, status, mics, outputChoice, onOpened }: MicrophoneSectionProps) {
  const note = tracking.mic ? microphoneNote(status, tracking.voice, outputChoice, translate) : null;
  return (
    <Section title="Microphone">
      <Row label="Use my microphone" hint="Needed for lip-sync and for the voice changer.">
        <Toggle value={tracking.mic} onChange={(mic) => change({ mic })} label="Use my microphone" />
      </Row>
      {note && <Note kind={note.kind}>{<>{note.text}</>}</Note>}
      <Row label="Microphone">
        <Select value={tracking.micId} options={deviceOptions(mics, tracking.micId)} onChange={(micId) => change({ micId })} label="Microphone" />
      </Row>
      <MicrophoneTest micId={tracking.micId} outputId={tracking.outputId} onOpened={onOpened} />
      <Row label="Level">
        <LevelMeter level={tracking.mic ? (status?.level ?? 0) : 0} />
      </Row>
      <Row label="Move the mouth from my voice" hint="More reliable than the camera for speech. The camera still shapes the smile.">
        <Toggle value={tracking.lipSync} onChange={(lipSync) => change({ lipSync })} label="Lip-sync from microphone" />
      </Row>
      <Row label="Sensitivity" hint="Raise it if the mouth barely opens when you talk.">
        <Slider value={tracking.micGain} min={0.25} max={8} step={0.25} onChange={(micGain) => change({ micGain })} label="Microphone sensitivity" format={times} />
      </Row>
    </Section>
  );
}
