import { useEffect, useState } from "react";
import { invokeCommand, isDesktop } from "../../../bridge";
import { errorText } from "../../../bridge/ipc";
import { translate } from "../../../i18n/i18n";
import { reportedCharacterName, useSettings } from "../../store";
import { GuideBubble, Note, Row, Section } from "../../widgets";
import { updateOffer, type UpdateOffer } from "./update-offer";

export function StartPage() {
  const avatar = useSettings((s) => s.avatar);
  const privacy = useSettings((s) => s.config.privacy);
  const go = useSettings((s) => s.go);
  const name = reportedCharacterName(avatar) ?? translate("Your character");

  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  useEffect(() => {
    let live = true;
    invokeCommand("update_check")
      .then((answer) => {
        const found = updateOffer(answer);
        if (live && found) setOffer(found);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  return (
    <>
      <h1>{translate("Welcome to Vellora")}</h1>
      {offer ? (
        <UpdateBubble offer={offer} />
      ) : (
        <GuideBubble pose="hello" title="Hi, I'm Pipa!">
          <>
            {translate(
            "I'll show you around. {0} is in a small window of its own on your desktop and copies what you do: typing, moving the mouse, using a gamepad. This window is where you set everything up; the steps below take a couple of minutes.",
            name,
            )}
          </>
        </GuideBubble>
      )}

      <Section title="The character window">
        <Row label="Move it" hint="Drag the character anywhere on your screen. Drag the window edge to resize it.">
          <span className="muted">{translate("drag")}</span>
        </Row>
        <Row label="Come back to these settings" hint="Double-click the character, or point at it and press the gear button.">
          <span className="muted">{translate("double-click")}</span>
        </Row>
        <Row label="Close Vellora" hint="Point at the character and press the ✕ button, or use the Vellora icon near the clock.">
          <span className="muted">✕</span>
        </Row>
      </Section>

      <Section title="Set up">
        <Row label="1. Choose your character" hint={<>{translate("Now showing {0}. Change its colours and outfit, or pick another.", name)}</>}>
          <button type="button" className="btn primary" onClick={() => go("character")}>
            {translate("Character")}
          </button>
        </Row>
        <Row
          label="2. Decide what viewers see when you type"
          hint={privacy === "exact" ? "Right now every key you press is shown, passwords included." : "Your keys are hidden from viewers."}
        >
          <button type="button" className="btn" onClick={() => go("stream")}>
            {translate("Stream")}
          </button>
        </Row>
        <Row label="3. Sign in">
          <button type="button" className="btn" onClick={() => go("account")}>
            {translate("Account")}
          </button>
        </Row>
        <Row
          label="4. Face, voice and live events"
          hint="Copy your expressions from a webcam, move the mouth with your microphone, change your voice and react to chat."
        >
          <button type="button" className="btn" onClick={() => go("tracking")}>
            {translate("Face and voice")}
          </button>
        </Row>
        <Row label="5. More characters" hint="Characters made by artists, in the store.">
          <button type="button" className="btn" onClick={() => go("store")}>
            {translate("Store")}
          </button>
        </Row>
      </Section>

      <Section title="Putting it on your stream">
        <p className="muted">
          {translate(
            "In your streaming software, add a window capture and choose the Vellora window. If the background does not come through as transparent, set the background to green on the Stream page and add a chroma key filter to the capture.",
          )}
        </p>
      </Section>

      {!isDesktop && <Note kind="warn">This is a browser preview. Accounts, the store and live features need the desktop app.</Note>}
    </>
  );
}

function UpdateBubble({ offer }: { offer: UpdateOffer }) {
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const install = () => {
    setInstalling(true);
    setError(null);
    invokeCommand("update_install")
      .catch((failure: unknown) => setError(errorText(failure)))
      .finally(() => setInstalling(false));
  };
  const download = () => {
    setError(null);
    invokeCommand("update_open_page").catch((failure: unknown) => setError(errorText(failure)));
  };

  const action = offer.manual ? (
    <button type="button" className="btn primary" onClick={download}>
      {translate("Open the download page")}
    </button>
  ) : (
    <button type="button" className="btn primary" disabled={installing} onClick={install}>
      {installing ? translate("Installing…") : translate("Install and restart")}
    </button>
  );
  const fallback = offer.manual
    ? "A newer version of the app is out. Get it from the download page; your settings and characters are kept."
    : "I have a newer version of the app for you. It takes a moment and the app restarts by itself.";
  return (
    <>
      <GuideBubble pose="cheer" title={<>{translate("Version {0} is ready!", offer.version)}</>} action={action}>
        {offer.notes !== "" ? offer.notes : fallback}
      </GuideBubble>
      {error && <Note kind="bad">{error}</Note>}
    </>
  );
}
