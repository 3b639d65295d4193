import { useState } from "react";
import { DEFAULT_CONFIG, readCharacter, removeCharacter, type CharacterEntry } from "../../../bridge";
import { errorText } from "../../../bridge/ipc";
import { normalizeDesign, type DesignSpec } from "../../../design-build";
import { translateBackEndText } from "../../../i18n/backend-texts";
import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { Note, Row, Section } from "../../widgets";
import { readDesignFromGlb } from "../character/glb-meta";
import type { Message } from "./message";

export interface YourDesignsProps {
  designs: readonly CharacterEntry[];
  refresh: () => Promise<unknown>;
  onOpen: (design: DesignSpec) => void;
}

/** The saved designs: open one to change it, put it on screen, or delete it. */
export function YourDesigns({ designs, refresh, onOpen }: YourDesignsProps) {
  const character = useSettings((s) => s.config.character);
  const patch = useSettings((s) => s.patch);
  const [message, setMessage] = useState<Message | null>(null);

  const open = async (entry: CharacterEntry) => {
    setMessage(null);
    try {
      const design = readDesignFromGlb(await readCharacter(entry.id));
      if (!design) {
        setMessage({
          kind: "bad",
          text: translate(
            "“{0}” was saved by an older version, which did not keep the design in the file. Its colours and accessories can still be changed on the Character page.",
            entry.name,
          ),
        });
        return;
      }
      onOpen(normalizeDesign({ ...design, name: entry.name }));
      setMessage({
        kind: "ok",
        text: translate("“{0}” is open. Change anything, then save under the same name to replace it, or under a new name to keep both.", entry.name),
      });
    } catch (error) {
      setMessage({ kind: "bad", text: translateBackEndText(errorText(error)) });
    }
  };

  const remove = async (entry: CharacterEntry) => {
    setMessage(null);
    try {
      await removeCharacter(entry.id);
    } catch (error) {
      setMessage({ kind: "bad", text: translateBackEndText(errorText(error)) });
      return;
    }
    if (character === entry.id) patch({ character: DEFAULT_CONFIG.character });
    await refresh();
  };

  return (
    <Section title="Your designs">
      {designs.length === 0 ? (
        <p className="muted flush">{translate("Characters you save here are listed in this place, ready to be opened and changed.")}</p>
      ) : (
        designs.map((entry) => (
          <Row key={entry.id} label={<>{entry.name}</>} hint={entry.id === character ? "On screen now" : undefined}>
            <button type="button" className="btn small" onClick={() => void open(entry)}>
              {translate("Edit")}
            </button>
            <button type="button" className="btn small" disabled={entry.id === character} onClick={() => patch({ character: entry.id })}>
              {translate("Use")}
            </button>
            <button type="button" className="btn small danger" onClick={() => void remove(entry)}>
              {translate("Delete")}
            </button>
          </Row>
        ))
      )}
      {message && <Note kind={message.kind}>{<>{message.text}</>}</Note>}
    </Section>
  );
}
