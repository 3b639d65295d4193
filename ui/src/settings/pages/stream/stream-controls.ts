// The Stream page as a table: each control edits one top-level setting.
import type { Config } from "../../../bridge";
import type { SelectOption } from "../../widgets";

type Key = keyof Config;

export type StreamControl =
  | { kind: "select"; key: Key; label: string; options: readonly SelectOption<string | number>[] }
  | { kind: "toggle"; key: Key; label: string }
  | { kind: "slider"; key: Key; label: string; min: number; max: number; step: number }
  | { kind: "language"; key: "language"; label: string };

export interface StreamRow {
  label: string;
  hint?: string;
  control: StreamControl;
}

export interface StreamSection {
  title: string;
  rows: readonly StreamRow[];
}

export const STREAM_SECTIONS: readonly StreamSection[] = [
  {
    title: "Typing privacy",
    rows: [
      {
        label: "What viewers see when you type",
        hint: "Anything other than “Exact keys” keeps passwords and private messages unreadable on stream.",
        control: {
          kind: "select",
          key: "privacy",
          label: "Typing privacy",
          options: [
            { value: "exact", label: "Exact keys" },
            { value: "zone", label: "Random keys, correct hand" },
            { value: "hidden", label: "Hands tap in place" },
          ],
        },
      },
    ],
  },
  {
    title: "Capture",
    rows: [
      {
        label: "Background",
        hint: "Transparent works with OBS Window Capture. Use a solid colour if your capture needs a chroma key.",
        control: {
          kind: "select",
          key: "background",
          label: "Background",
          options: [
            { value: "transparent", label: "Transparent" },
            { value: "green", label: "Green" },
            { value: "magenta", label: "Magenta" },
          ],
        },
      },
      {
        label: "Frame rate",
        control: {
          kind: "select",
          key: "fpsLimit",
          label: "Frame rate",
          options: [
            { value: 60, label: "60 fps" },
            { value: 30, label: "30 fps (lighter)" },
            { value: 0, label: "Match the display" },
          ],
        },
      },
    ],
  },
  {
    title: "Window",
    rows: [
      { label: "Size", control: { kind: "slider", key: "zoom", label: "Size", min: 0.4, max: 2, step: 0.05 } },
      { label: "Mirror", hint: "Flip the character left to right.", control: { kind: "toggle", key: "flip", label: "Mirror" } },
      { label: "Keep on top of other windows", control: { kind: "toggle", key: "alwaysOnTop", label: "Always on top" } },
      {
        label: "Click-through",
        hint: "Mouse clicks pass through the character to whatever is behind it. Turn it off from the tray icon.",
        control: { kind: "toggle", key: "clickThrough", label: "Click-through" },
      },
    ],
  },
  {
    title: "When Vellora starts",
    rows: [
      {
        label: "Open this settings window",
        hint: "Turn it off once you are set up, and Vellora will start as just the character. Double-click the character to come back here.",
        control: { kind: "toggle", key: "openSettingsOnStart", label: "Open settings at start" },
      },
    ],
  },
  {
    title: "Desk",
    rows: [
      {
        label: "Interface language",
        hint: "System follows the language your desktop is set to.",
        control: { kind: "language", key: "language", label: "Interface language" },
      },
      { label: "Show the keyboard", control: { kind: "toggle", key: "showKeyboard", label: "Show keyboard" } },
      {
        label: "Keyboard direction",
        hint: "Like a mirror puts the space bar on the character’s side, as it is on yours. Facing viewers turns the keyboard so its rows read the usual way up.",
        control: {
          kind: "select",
          key: "keyboardFacing",
          label: "Keyboard direction",
          options: [
            { value: "character", label: "Like a mirror" },
            { value: "viewer", label: "Facing viewers" },
          ],
        },
      },
      { label: "Show the mouse", control: { kind: "toggle", key: "showMouse", label: "Show mouse" } },
      {
        label: "Eyes follow the cursor",
        hint: "Used when face tracking is off.",
        control: { kind: "toggle", key: "eyesFollowMouse", label: "Eyes follow cursor" },
      },
    ],
  },
];

/** The size shown beside the slider: the rounded per cent. */
export function percent(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}
