import { isDesktop } from "../../../bridge";
import { MAX_NAME_CHARS, designId, type DesignSpec } from "../../../design-build";
import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { Note, Row, Section } from "../../widgets";
import type { DesignEdit } from "./design-edit";
import type { CharacterEntry } from "../../../bridge";

export interface KeepSectionProps {
  design: DesignSpec;
  edit: (change: DesignEdit) => void;
  savedId: string | null;
  onSaved: (id: string) => void;
  designs: readonly CharacterEntry[];
}

/** Naming and saving the working design as one of the user's characters. */
export function KeepSection({ design, edit, savedId, onSaved, designs }: KeepSectionProps) {
  const send = useSettings((s) => s.send);
  const onScreen = useSettings((s) => s.avatar?.character?.id ?? null);
  const chosen = useSettings((s) => s.config.character);
  const name = design.name.trim();
  const id = designId(name);
  const replacing = designs.some((entry) => entry.id === id);

  const save = () => {
    send({ type: "design", spec: design, save: true });
    onSaved(id);
  };

  return (
    <Section title="Keep it">
      <Row label="Name" hint="Saving again under the same name replaces the earlier version.">
        <input
          type="text"
          aria-label={translate("Name")}
          maxLength={MAX_NAME_CHARS}
          placeholder={translate("My character")}
          value={design.name}
          onChange={(event) => edit({ name: event.target.value })}
        />
      </Row>
      <Row
        label="Save as one of your characters"
        hint="It joins your character list. You can open it here again at any time to change anything about it."
      >
        <button type="button" className="btn primary" disabled={!isDesktop || name === ""} onClick={save}>
          {replacing ? translate("Save changes") : translate("Save character")}
        </button>
      </Row>
      {/* The preview already shows the design under the same id: only the stored choice says it was saved. */}
      {savedId !== null && onScreen === savedId && chosen === savedId && <Note kind="ok">Saved. It is now the character on screen.</Note>}
      {name === "" && <Note>Give it a name to save it.</Note>}
    </Section>
  );
}
