import { useState, type InputHTMLAttributes } from "react";

export interface DraftFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "onInput"> {
  /** The stored text. */
  value: string;
  /** Every edit, as typed; the caller commits what it accepts. */
  onEdit: (text: string) => void;
}

// While the user edits, the field shows the user's own text: a settings document that arrives
// meanwhile (an older one among them) must not replace what is being typed, and a number typed one
// digit at a time passes through values the caller does not take. Ending the entry (Enter, or
// leaving the field) shows the stored text again, so an entry that was not taken is seen not taken.
export function DraftField({ value, onEdit, onBlur, onKeyDown, ...rest }: DraftFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      {...rest}
      value={draft ?? value}
      onChange={(event) => {
        setDraft(event.target.value);
        onEdit(event.target.value);
      }}
      onBlur={(event) => {
        setDraft(null);
        onBlur?.(event);
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter") setDraft(null);
        onKeyDown?.(event);
      }}
    />
  );
}
