import { shown } from "./shown";
import type { SelectOption } from "./Select";

export interface ChipsProps<T> {
  value: T;
  options: readonly SelectOption<T>[];
  onChange: (value: T) => void;
}

export function Chips<T extends string | number>({ value, options, onChange }: ChipsProps<T>) {
  return (
    <div className="chips">
      {options.map((option) => (
        <button
          key={String(option.value)}
          type="button"
          className="chip"
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
        >
          {shown(option.label)}
        </button>
      ))}
    </div>
  );
}
