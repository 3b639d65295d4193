import { invokeCommand, isDesktop } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import { Note } from "../../widgets";
import type { CableAdvice } from "./devices";
import type { DeviceSearch } from "./use-devices";

export interface CableNoteProps {
  advice: CableAdvice;
  search: DeviceSearch;
  use: (outputId: string) => void;
}

function checkButton(search: DeviceSearch, label: string, primary: boolean) {
  return (
    <button type="button" className={primary ? "btn primary" : "btn"} disabled={search.checking} onClick={() => search.find(true)}>
      {translate(search.checking ? "Checking…" : label)}
    </button>
  );
}

// Opens the recipe for a virtual sink (a page of its own that works offline).
function recipeButton() {
  return (
    <button type="button" className="btn" disabled={!isDesktop} onClick={() => void invokeCommand("open_virtual_cable_page").catch(() => {})}>
      {translate("How to make one")}
    </button>
  );
}

/** Under "Play to": where the changed voice goes, and how to get it on stream. */
export function CableNote({ advice, search, use }: CableNoteProps) {
  switch (advice.kind) {
    case "chosen":
      return (
        <Note kind="ok">
          <>
            {translate(
              "Your changed voice is going to the virtual cable “{0}”. In OBS, add an Audio Input Capture source, choose the cable's output as its device, and mute your real microphone there so viewers do not hear both.",
              advice.cable.label,
            )}
          </>
        </Note>
      );
    case "found":
      return (
        <Note>
          <p className="flush">{translate("A virtual audio cable is installed: “{0}”. Send your changed voice there to put it on stream.", advice.cable.label)}</p>
          <div className="buttons">
            <button type="button" className="btn primary" onClick={() => use(advice.cable.id)}>
              {translate("Use it")}
            </button>
          </div>
        </Note>
      );
    case "missing":
      return (
        <Note kind="warn">
          <p className="flush">
            {translate(
              "To put your changed voice on stream instead of your real one, this computer needs a virtual audio cable, and none is set up. A PipeWire or PulseAudio virtual sink is one, made with a few lines of settings. After making it, come back here: Vellora will find it and send your voice there by itself.",
            )}
          </p>
          <div className="buttons">
            {checkButton(search, "Check again", false)}
            {recipeButton()}
          </div>
        </Note>
      );
    case "unchecked":
      return (
        <Note>
          <p className="flush">
            {translate(
              "Vellora has not looked at this computer's sound devices yet, so it cannot tell whether a virtual audio cable is installed. Checking opens the microphone for a moment.",
            )}
          </p>
          <div className="buttons">{checkButton(search, "Check now", true)}</div>
        </Note>
      );
    case "default-output-only":
      return (
        <Note>
          <p className="flush">
            {translate(
              "This system plays the changed voice on the default output only, so Vellora cannot send it to a virtual cable by itself. Make a PipeWire or PulseAudio virtual sink named “Virtual Cable”, then move Vellora's sound into it with pavucontrol. In OBS, add an Audio Input Capture source on “Monitor of Virtual Cable”, and mute your real microphone there so viewers do not hear both.",
            )}
          </p>
          <div className="buttons">{recipeButton()}</div>
        </Note>
      );
  }
}
