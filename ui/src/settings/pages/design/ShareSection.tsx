import { useRef, useState } from "react";
import { MAX_SHARE_CODE_LENGTH, decodeDesignCode, encodeDesignCode, type DesignSpec } from "../../../design-build";
import { translate } from "../../../i18n/i18n";
import { Note, Row, Section } from "../../widgets";
import type { Message } from "./message";

export interface ShareSectionProps {
  design: DesignSpec;
  onApply: (design: DesignSpec) => void;
}

const selectAll = (event: { currentTarget: HTMLInputElement }) => event.currentTarget.select();

/** The working design as a one-line code, and a field that takes someone else's code. */
export function ShareSection({ design, onApply }: ShareSectionProps) {
  const [pasted, setPasted] = useState("");
  const [message, setMessage] = useState<Message | null>(null);
  const codeField = useRef<HTMLInputElement>(null);
  const code = encodeDesignCode(design);

  const copied = () => setMessage({ kind: "ok", text: translate("Copied. Anyone with Vellora can paste it here to get this design.") });
  const notCopied = () => setMessage({ kind: "bad", text: translate("Could not copy. Select the code and copy it by hand.") });
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(code);
      copied();
    } catch {
      // Refused: fall back to the document's own copy of the selected code.
      codeField.current?.select();
      let done = false;
      try {
        done = document.execCommand("copy");
      } catch {
        done = false;
      }
      if (done) copied();
      else notCopied();
    }
  };

  const apply = () => {
    const found = decodeDesignCode(pasted);
    if (!found) {
      setMessage({ kind: "bad", text: translate("That is not a Vellora design code. A code starts with “VL1.”") });
      return;
    }
    onApply(found);
    setPasted("");
    setMessage({ kind: "ok", text: translate("The design from the code is on the character now.") });
  };

  return (
    <Section title="Share a design">
      <Row label="This design's code" hint="One line of text that holds the whole design. Send it to a friend, or keep it in a note.">
        <input ref={codeField} type="text" className="code" readOnly value={code} aria-label={translate("This design's code")} onFocus={selectAll} />
        <button type="button" className="btn" onClick={() => void copy()}>
          {translate("Copy")}
        </button>
      </Row>
      <Row label="Use a code" hint="Paste a code someone sent you. It replaces what is on this page, not your saved characters.">
        <input
          type="text"
          className="code"
          aria-label={translate("Use a code")}
          placeholder="VL1.…"
          maxLength={MAX_SHARE_CODE_LENGTH}
          value={pasted}
          onChange={(event) => setPasted(event.target.value)}
        />
        <button type="button" className="btn" disabled={pasted.trim() === ""} onClick={apply}>
          {translate("Apply")}
        </button>
      </Row>
      {message && <Note kind={message.kind}>{<>{message.text}</>}</Note>}
    </Section>
  );
}
