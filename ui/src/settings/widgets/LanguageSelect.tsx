import { LANGUAGE_OPTIONS, translate } from "../../i18n/i18n";
import type { LanguageSetting } from "../../bridge";

// The language names read the same in every interface language; only the system choice is a word
// of the interface.
export function LanguageSelect({ value, onChange, label }: { value: LanguageSetting; onChange: (value: LanguageSetting) => void; label: string }) {
  return (
    <select aria-label={translate(label)} value={value} onChange={(event) => onChange(event.target.value as LanguageSetting)}>
      {LANGUAGE_OPTIONS.map((option) => (
        <option key={option.value} value={option.value}>
          {option.value === "auto" ? translate(option.label) : option.label}
        </option>
      ))}
    </select>
  );
}
