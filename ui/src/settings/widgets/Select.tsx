import { shown, shownAttribute } from "./shown";

export interface SelectOption<T> {
  value: T;
  label: string;
}

export interface SelectProps<T> {
  value: T;
  options: readonly SelectOption<T>[];
  onChange: (value: T) => void;
  label: string;
}

// Options are keyed by their value's text form, so numeric values come back as numbers.
export function Select<T extends string | number>({ value, options, onChange, label }: SelectProps<T>) {
  return (
    <select
      aria-label={shownAttribute(label)}
      value={String(value)}
      onChange={(event) => {
        const chosen = options.find((option) => String(option.value) === event.target.value);
        if (chosen) onChange(chosen.value);
      }}
    >
      {options.map((option) => (
        <option key={String(option.value)} value={String(option.value)}>
          {shown(option.label)}
        </option>
      ))}
    </select>
  );
}
