import { useEffect, useRef, useState } from "react";

export interface ColourInputProps {
  /** "#rrggbb". */
  value: string;
  /** The accessible name, shown as given (callers translate what is a word of the interface). */
  label: string;
  onChange: (colour: string) => void;
}

export const COLOUR_SETTLE_MS = 90;

// Dragging in a colour picker fires a change per movement: the input shows each at once but passes
// on only the colour the user pauses on. The timer is not cancelled when the input goes away, so a
// colour picked just before still arrives.
export function ColourInput({ value, label, onChange }: ColourInputProps) {
  const [shown, setShown] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef(onChange);
  latest.current = onChange;
  useEffect(() => setShown(value), [value]);
  return (
    <input
      type="color"
      aria-label={label}
      value={shown}
      onChange={(event) => {
        const colour = event.target.value;
        setShown(colour);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => latest.current(colour), COLOUR_SETTLE_MS);
      }}
    />
  );
}
