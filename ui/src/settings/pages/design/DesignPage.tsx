import { useCallback, useEffect, useMemo, useState } from "react";
import type { DesignSpec } from "../../../design-build";
import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { Note, Section } from "../../widgets";
import { useCharacterList } from "../character/character-list";
import { DesignChoices } from "./DesignChoices";
import { savedDesigns } from "./saved-designs";
import { KeepSection } from "./KeepSection";
import { ShareSection } from "./ShareSection";
import { YourDesigns } from "./YourDesigns";
import { editDesign, storeDesign, storedDesign, type DesignEdit } from "./design-edit";

export const PREVIEW_WAIT_MS = 220;

function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/**
 * Shows the working design on the character once it has stopped changing for a moment, and keeps
 * it for the next opening; leaving the page puts the chosen character back.
 */
function usePreview(design: DesignSpec): void {
  const send = useSettings((s) => s.send);
  useEffect(() => {
    const timer = setTimeout(() => {
      send({ type: "design", spec: design, save: false });
      storeDesign(pageStorage(), design);
    }, PREVIEW_WAIT_MS);
    return () => clearTimeout(timer);
  }, [design, send]);
  useEffect(() => {
    const leave = () => send({ type: "reload" });
    // Closing the window leaves the page too.
    window.addEventListener("pagehide", leave);
    return () => {
      window.removeEventListener("pagehide", leave);
      leave();
    };
  }, [send]);
}

export function DesignPage() {
  const avatarError = useSettings((s) => s.avatar?.error ?? null);
  const [design, setDesign] = useState<DesignSpec>(() => storedDesign(pageStorage()));
  const [savedId, setSavedId] = useState<string | null>(null);
  const onScreen = useSettings((s) => s.avatar?.character?.id ?? null);
  const chosen = useSettings((s) => s.config.character);
  // The preview already shows a design under its saved id, so a save is seen when it becomes the
  // chosen character.
  const listing = useCharacterList(`${onScreen ?? ""}\n${chosen}`);
  const designs = useMemo(() => savedDesigns(listing.list), [listing.list]);
  const refresh = listing.refresh;
  usePreview(design);

  const edit = useCallback((change: DesignEdit) => {
    setDesign((current) => editDesign(current, change));
    setSavedId(null);
  }, []);
  const replace = useCallback((next: DesignSpec) => {
    setDesign(next);
    setSavedId(null);
  }, []);

  return (
    <>
      <h1>{translate("Design your own")}</h1>
      <p className="lead">
        {translate(
          "Make a 3D character that is yours alone: the animal, its proportions, its markings, what it wears and its colours. Every change shows on the character straight away.",
        )}
      </p>
      {avatarError && <Note kind="bad">{avatarError}</Note>}
      <DesignChoices design={design} edit={edit} replace={replace} />
      <KeepSection design={design} edit={edit} savedId={savedId} onSaved={setSavedId} designs={designs} />
      <YourDesigns designs={designs} refresh={refresh} onOpen={replace} />
      <ShareSection design={design} onApply={replace} />
      <Section title="With an AI assistant">
        <p className="muted flush">
          {translate(
            "An assistant connected on the AI control page can design a character for you: ask it, for example, for “a pink rabbit in a green hoodie with headphones”.",
          )}
        </p>
      </Section>
    </>
  );
}
