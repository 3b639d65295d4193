import { useEffect, useState } from "react";
import type { SpeechSettings as Speech } from "../../../bridge";
import { getLanguage, translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { Note, Row, Section, Select, Slider, Toggle } from "../../widgets";
import { lacksLanguage, voiceOptions, type VoiceInfo } from "./voices";

function systemVoices(): VoiceInfo[] {
  return typeof speechSynthesis === "undefined" ? [] : speechSynthesis.getVoices();
}

/** The system's speech voices, read again whenever the system says they changed. */
function useVoices(): VoiceInfo[] {
  const [voices, setVoices] = useState<VoiceInfo[]>(systemVoices);
  useEffect(() => {
    if (typeof speechSynthesis === "undefined") return;
    const update = () => setVoices(systemVoices());
    speechSynthesis.addEventListener("voiceschanged", update);
    update();
    return () => speechSynthesis.removeEventListener("voiceschanged", update);
  }, []);
  return voices;
}

const speed = (value: number) => `${value.toFixed(1)}×`;
const percent = (value: number) => `${Math.round(value * 100)}%`;

export function SpeechSettings() {
  const speech = useSettings((s) => s.config.speech);
  const patch = useSettings((s) => s.patch);
  const send = useSettings((s) => s.send);
  const voices = useVoices();
  const set = (change: Partial<Speech>) => patch({ speech: { ...speech, ...change } });

  return (
    <Section title="Voice for speech bubbles">
      <Row
        label="Read speech bubbles aloud"
        hint="When a rule or an AI assistant makes the character say something, a voice on this computer reads it out and the character's mouth moves. It plays through your speakers, so streaming software records it as desktop audio."
      >
        <Toggle value={speech.enabled} onChange={(enabled) => set({ enabled })} label="Read speech bubbles aloud" />
      </Row>
      <Row label="Voice">
        <Select value={speech.voice} options={voiceOptions(voices)} onChange={(voice) => set({ voice })} label="Voice" />
      </Row>
      <Row label="Speed">
        <Slider value={speech.rate} min={0.5} max={2} step={0.1} onChange={(rate) => set({ rate })} label="Speed" format={speed} />
      </Row>
      <Row label="Volume">
        <Slider value={speech.volume} min={0} max={1} step={0.05} onChange={(volume) => set({ volume })} label="Volume" format={percent} />
      </Row>
      <Row label="Hear it" hint="Shows a bubble on the character and reads it.">
        <button
          type="button"
          className="btn"
          onClick={() => send({ type: "say", text: translate("Hello everyone! Thank you for watching."), seconds: 4 })}
        >
          {translate("Test")}
        </button>
      </Row>
      {speech.enabled && lacksLanguage(voices, getLanguage()) && (
        <Note kind="warn">
          No voice for this language is installed on this computer, so the text will be read with a foreign accent. Voices come from the speech engine of the desktop's web engine; the README says how to add one.
        </Note>
      )}
    </Section>
  );
}
