import { shownAttribute } from "./shown";

export interface SliderProps {
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
  label: string;
  format?: (value: number) => string;
}

export function Slider({ value, min, max, step, onChange, label, format }: SliderProps) {
  return (
    <>
      <input
        type="range"
        aria-label={shownAttribute(label)}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <span className="muted slider-value">{format ? format(value) : value}</span>
    </>
  );
}
