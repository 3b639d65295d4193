import { translate } from "../../i18n/i18n";

export interface ToggleProps {
  value: boolean;
  onChange: (value: boolean) => void;
  label: string;
  /** Values for the label's "{0}"-style placeholders. */
  labelValues?: readonly unknown[];
  disabled?: boolean;
}

export function Toggle({ value, onChange, label, labelValues = [], disabled }: ToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      className="toggle"
      aria-checked={value}
      aria-label={translate(label, ...labelValues)}
      disabled={disabled}
      onClick={() => onChange(!value)}
    />
  );
}
