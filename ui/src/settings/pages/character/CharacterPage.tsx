import { useCallback, useRef, useState } from "react";
import { DEFAULT_CONFIG, drawPictures, importCharacter, isDesktop, removeCharacter } from "../../../bridge";
import { translateBackEndText } from "../../../i18n/backend-texts";
import { translate } from "../../../i18n/i18n";
import { settingsStore, useSettings } from "../../store";
import { Note, Row, Section } from "../../widgets";
import { CharacterGrid } from "./CharacterGrid";
import { CharacterLook } from "./CharacterLook";
import { useCharacterList } from "./character-list";
import { importErrorText, prepareImport } from "./import-file";

export function CharacterPage() {
  const character = useSettings((s) => s.config.character);
  const avatar = useSettings((s) => s.avatar);
  const patch = useSettings((s) => s.patch);
  const send = useSettings((s) => s.send);
  const go = useSettings((s) => s.go);
  const awaitingKey = useSettings((s) => s.account?.awaitingKey === true);
  const waitingForKeyring = useSettings((s) => s.account?.waitingForKeyring === true);
  // Listed again once the keyring has answered: the saved record brings its characters.
  const { list, failure, refresh } = useCharacterList(waitingForKeyring);
  const [importError, setImportError] = useState<string | null>(null);
  const [nonCommercial, setNonCommercial] = useState(false);
  const picker = useRef<HTMLInputElement>(null);
  const pick = useCallback((id: string) => patch({ character: id }), [patch]);

  const importFile = async (file: File) => {
    setImportError(null);
    setNonCommercial(false);
    try {
      // A package's pictures are drawn as the avatar would draw them now.
      const drawing = isDesktop ? { draw: drawPictures, zoom: settingsStore.getState().config.zoom, pixelRatio: window.devicePixelRatio || 1 } : undefined;
      const { prepared, bytes } = await prepareImport(file, drawing);
      if (prepared.nonCommercial) setNonCommercial(true);
      await importCharacter(bytes, prepared.id, prepared.name);
      await refresh();
      // A new version of the chosen character keeps its id: choosing it again would change nothing.
      if (settingsStore.getState().config.character === prepared.id) send({ type: "reload" });
      else patch({ character: prepared.id });
    } catch (error) {
      setImportError(importErrorText(error));
    }
  };

  const remove = async (id: string) => {
    try {
      await removeCharacter(id);
    } catch (error) {
      setImportError(importErrorText(error));
    }
    const listed = await refresh();
    if (character !== id) return;
    // One imported under a built-in's id gives way to that built-in, which stays chosen. Otherwise
    // even a failed removal leaves the removed character unselected.
    if (listed?.some((entry) => entry.id === id && entry.source === "builtin")) send({ type: "reload" });
    else patch({ character: DEFAULT_CONFIG.character });
  };

  const removable = list.some((entry) => entry.id === character && entry.source === "installed");
  return (
    <>
      <h1>{translate("Character")}</h1>
      <p className="lead">{translate("Pick who appears on stream and how they look. Changes show on the character straight away.")}</p>
      {failure !== null && <Note kind="bad">{<>{`${translate("Could not list characters:")} ${translateBackEndText(failure)}`}</>}</Note>}
      {avatar?.error && <Note kind="bad">{avatar.error}</Note>}
      {waitingForKeyring && (
        <Note kind="warn">Waiting for the desktop keyring: your imported characters and sign-in show once it is unlocked.</Note>
      )}
      {awaitingKey && (
        <Note kind="warn">
          Your imported characters and sign-in are kept, but their key cannot be had now (the desktop keyring is locked or not running). They come back when Vellora starts with the keyring available.
        </Note>
      )}

      <Section title="Your characters">
        <CharacterGrid list={list} selected={character} onPick={pick} />
        {importError && <Note kind="bad">{<>{importError}</>}</Note>}
        {nonCommercial && (
          <Note kind="warn">
            This model's own licence says it may not be used commercially. Ask its maker before using it on a stream that earns money.
          </Note>
        )}
        <Row
          label="Use your own character"
          hint="Import a 3D model in VRM format (VRoid Studio makes these for free) or a .vask character file. More are in the store."
        >
          <input
            ref={picker}
            type="file"
            accept=".vask,.vrm"
            hidden
            aria-label={translate("Import a file…")}
            onChange={(event) => {
              const file = event.currentTarget.files?.[0];
              // Cleared so that picking the same file again still counts as a change.
              event.currentTarget.value = "";
              if (file) void importFile(file);
            }}
          />
          {removable && (
            <button type="button" className="btn danger" onClick={() => void remove(character)}>
              {translate("Remove this one")}
            </button>
          )}
          <button type="button" className="btn" disabled={!isDesktop} onClick={() => picker.current?.click()}>
            {translate("Import a file…")}
          </button>
          <button type="button" className="btn" onClick={() => go("store")}>
            {translate("Open the store")}
          </button>
        </Row>
      </Section>

      {avatar?.character && <CharacterLook avatar={avatar} />}
    </>
  );
}
