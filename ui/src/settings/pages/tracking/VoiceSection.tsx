import { VOICE_PRESETS, type TrackingSettings } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import { VOICE_PRESET_TABLE } from "../../../tracker";
import { Row, Section, Select, Slider, Toggle } from "../../widgets";
import { CableNote } from "./CableNote";
import { cableAdvice, deviceOptions, type PageDevices } from "./devices";
import type { ChangeTracking } from "./change-tracking";
import type { DeviceSearch } from "./use-devices";

const PRESET_OPTIONS = VOICE_PRESETS.map((value) => ({ value, label: VOICE_PRESET_TABLE[value].label }));

const signed = (semitones: number) => (semitones > 0 ? `+${semitones}` : String(semitones));

export interface VoiceSectionProps {
  tracking: TrackingSettings;
  change: ChangeTracking;
  devices: PageDevices;
  search: DeviceSearch;
  outputChoice: boolean;
}

export function VoiceSection({ tracking, change, devices, search, outputChoice }: VoiceSectionProps) {
  return (
    <Section title="Voice changer">
      <Row label="Change my voice" hint="Plays your changed voice to the output below, a moment after you speak.">
        <Toggle value={tracking.voice} onChange={(voice) => change({ voice })} label="Change my voice" disabled={!tracking.mic} />
      </Row>
      <Row label="Voice">
        <Select value={tracking.voicePreset} options={PRESET_OPTIONS} onChange={(voicePreset) => change({ voicePreset })} label="Voice preset" />
      </Row>
      {tracking.voicePreset === "custom" && (
        <Row label="Pitch">
          <Slider value={tracking.voicePitch} min={-12} max={12} step={1} onChange={(voicePitch) => change({ voicePitch })} label="Pitch in semitones" format={signed} />
        </Row>
      )}
      {outputChoice ? (
        <Row label="Play to" hint="Pick headphones to hear it yourself, or a virtual audio cable that OBS records as your microphone.">
          <OutputSelect tracking={tracking} change={change} devices={devices} />
        </Row>
      ) : (
        // Only the default output exists here; a choice saved elsewhere stays visible so it can be let go.
        <Row label="Play to">
          {tracking.outputId === "" ? <span>{translate("The default output")}</span> : <OutputSelect tracking={tracking} change={change} devices={devices} />}
        </Row>
      )}
      <CableNote advice={cableAdvice(devices, tracking.outputId, outputChoice)} search={search} use={(outputId) => change({ outputId })} />
    </Section>
  );
}

function OutputSelect({ tracking, change, devices }: Pick<VoiceSectionProps, "tracking" | "change" | "devices">) {
  return <Select value={tracking.outputId} options={deviceOptions(devices.outputs, tracking.outputId)} onChange={(outputId) => change({ outputId })} label="Voice output" />;
}
