// The settings window's shared widgets: props in, callbacks out, no store.
export { Section } from "./Section";
export { Row } from "./Row";
export { Toggle, type ToggleProps } from "./Toggle";
export { Select, type SelectOption, type SelectProps } from "./Select";
export { Slider, type SliderProps } from "./Slider";
export { Chips, type ChipsProps } from "./Chips";
export { GuideBubble, type GuidePose, type GuideBubbleProps } from "./GuideBubble";
export { Note, type NoteKind } from "./Note";
export { DraftField, type DraftFieldProps } from "./DraftField";
export { ColourInput, type ColourInputProps } from "./ColourInput";
export { shown, shownAttribute } from "./shown";
export { LanguageSelect } from "./LanguageSelect";
