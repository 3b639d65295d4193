import { useEffect, useState } from "react";
import { translate } from "../../../i18n/i18n";
import { settingsStore, useSettings } from "../../store";
import { CameraSection } from "./CameraSection";
import { MicrophoneSection } from "./MicrophoneSection";
import { SetupSection } from "./SetupSection";
import { VoiceSection } from "./VoiceSection";
import type { ChangeTracking } from "./change-tracking";
import { automaticCableChoice, findCable, shownDevices } from "./devices";
import { voiceOutputChoice } from "./find-devices";
import { useDeviceSearch, useTrackerStatus } from "./use-devices";

/** The id of the virtual cable that the page chose by itself last. */
const CABLE_KEY = "vask.cable";

// The whole tracking object goes out with every change, on top of the newest settings the store has.
const changeTracking: ChangeTracking = (changes) => {
  const { config, patch } = settingsStore.getState();
  patch({ tracking: { ...config.tracking, ...changes } });
};

export function TrackingPage() {
  const tracking = useSettings((s) => s.config.tracking);
  const [outputChoice] = useState(voiceOutputChoice);
  const status = useTrackerStatus();
  const search = useDeviceSearch(outputChoice);
  const devices = shownDevices(status, search.local, outputChoice);

  // A cable that turns up while the voice changer is on becomes the output, once.
  const cableId = outputChoice ? (findCable(devices.outputs)?.id ?? null) : null;
  useEffect(() => {
    if (cableId === null) return;
    try {
      const id = automaticCableChoice(tracking.voice, { id: cableId, label: "" }, tracking.outputId, localStorage.getItem(CABLE_KEY));
      if (id === null) return;
      localStorage.setItem(CABLE_KEY, id);
      changeTracking({ outputId: id });
    } catch {
      // No local storage: the user chooses.
    }
  }, [tracking.voice, tracking.outputId, cableId]);

  const lookAgain = () => search.find(false);
  return (
    <>
      <h1>{translate("Face and voice")}</h1>
      <p className="lead">
        {translate(
          "The character copies your head, eyes, mouth and hands from your webcam, and your mouth from your microphone. Video and audio are processed on this computer and are never saved or sent anywhere.",
        )}
      </p>
      <SetupSection tracking={tracking} devices={devices} search={search} />
      <CameraSection tracking={tracking} change={changeTracking} status={status} cameras={devices.cameras} onOpened={lookAgain} />
      <MicrophoneSection tracking={tracking} change={changeTracking} status={status} mics={devices.mics} outputChoice={outputChoice} onOpened={lookAgain} />
      <VoiceSection tracking={tracking} change={changeTracking} devices={devices} search={search} outputChoice={outputChoice} />
    </>
  );
}
