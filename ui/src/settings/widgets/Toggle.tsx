import { shownAttribute } from "./shown";

export interface ToggleProps {
  value: boolean;
  onChange: (value: boolean) => void;
  label: string;
  disabled?: boolean;
}

export function Toggle({ value, onChange, label, disabled }: ToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      className="toggle"
      aria-checked={value}
      aria-label={shownAttribute(label)}
      disabled={disabled}
      onClick={() => onChange(!value)}
    />
  );
}
