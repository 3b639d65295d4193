import type { TrackingSettings } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import { Note, Section } from "../../widgets";
import type { PageDevices } from "./devices";
import type { DeviceSearch } from "./use-devices";

interface SetupStep {
  title: string;
  text: string;
  done: (tracking: TrackingSettings, devices: PageDevices) => boolean;
}

const STEPS: readonly SetupStep[] = [
  {
    title: "Pick your camera and look at the picture",
    text: "Under Camera below, choose the camera and press “Show the picture”. Sit so that your whole face is in view and well lit.",
    done: (_, devices) => devices.cameras.length > 0,
  },
  {
    title: "Switch on “Track my face”",
    text: "The character starts copying your head, eyes and smile. Press “Set as neutral” while looking at your screen.",
    done: (tracking) => tracking.camera,
  },
  {
    title: "Pick your microphone and listen to yourself",
    text: "Under Microphone below, choose the microphone and press “Try the microphone”: the bar moves as you speak, and you can record a few seconds and hear them back.",
    done: (_, devices) => devices.mics.length > 0,
  },
  {
    title: "Switch on “Use my microphone”",
    text: "The character's mouth follows your voice. The voice changer is just below, if you want viewers to hear a different voice.",
    done: (tracking) => tracking.mic,
  },
];

export function SetupSection({ tracking, devices, search }: { tracking: TrackingSettings; devices: PageDevices; search: DeviceSearch }) {
  return (
    <Section title="Get set up">
      <ol className="setup">
        {STEPS.map((step) => (
          <li key={step.title} className={step.done(tracking, devices) ? "done" : undefined}>
            <b>{translate(step.title)}</b>
            {translate(step.text)}
          </li>
        ))}
      </ol>
      {(!devices.named || devices.cameras.length === 0) && (
        <Note>
          <p className="flush">{translate("To show your cameras and microphones by name, Vellora has to open the camera and the microphone for a moment.")}</p>
          <div className="buttons">
            <button type="button" className="btn primary" disabled={search.checking} onClick={() => search.find(true)}>
              {translate(search.checking ? "Checking…" : "Find my devices")}
            </button>
          </div>
        </Note>
      )}
    </Section>
  );
}
