import { useState, type InputHTMLAttributes } from "react";

export interface DraftFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "onInput"> {
  /** The stored text. */
  value: string;
  /** Every edit, as typed; the caller commits what it accepts. */
  onEdit?: (text: string) => void;
  /** The text as it stands when the entry ends (Enter, or leaving the field), once per entry. */
  onCommit?: (text: string) => void;
}

// While the user edits, the field shows the user's own text: a settings document that arrives
// meanwhile (an older one among them) must not replace what is being typed, and a number typed one
// digit at a time passes through values the caller does not take. Ending the entry (Enter, or
// leaving the field) shows the stored text again, so an entry that was not taken is seen not taken.
export function DraftField({ value, onEdit, onCommit, onBlur, onKeyDown, ...rest }: DraftFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const end = () => {
    if (draft !== null) onCommit?.(draft);
    setDraft(null);
  };
  return (
    <input
      {...rest}
      value={draft ?? value}
      onChange={(event) => {
        setDraft(event.target.value);
        onEdit?.(event.target.value);
      }}
      onBlur={(event) => {
        end();
        onBlur?.(event);
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter") end();
        onKeyDown?.(event);
      }}
    />
  );
}
