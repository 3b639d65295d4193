// The desk keyboard's fixed key map: 87 keys on a board 18.35 units wide and 6 rows deep, the hand
// each key belongs to, the codes shown on another key, and the decoy pools of the privacy modes.

export type Side = "left" | "right";
export type Point = readonly [number, number];
export type Quad = readonly [Point, Point, Point, Point];

export interface KeyRecord {
  readonly code: string;
  /** Left edge, top edge, width and height, normalised to 0..1 across the board. */
  readonly u: number;
  readonly v: number;
  readonly w: number;
  readonly h: number;
  readonly side: Side;
}

type Entry = string | number | readonly [string, number];

// A number is a gap of that width; a pair is a key wider than one unit.
const MAIN_ROWS: readonly (readonly Entry[])[] = [
  ["Escape", 1, "F1", "F2", "F3", "F4", 0.5, "F5", "F6", "F7", "F8", 0.5, "F9", "F10", "F11", "F12"],
  ["Backquote", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9", "Digit0", "Minus", "Equal", ["Backspace", 2]],
  [["Tab", 1.5], "KeyQ", "KeyW", "KeyE", "KeyR", "KeyT", "KeyY", "KeyU", "KeyI", "KeyO", "KeyP", "BracketLeft", "BracketRight", ["Backslash", 1.5]],
  [["CapsLock", 1.75], "KeyA", "KeyS", "KeyD", "KeyF", "KeyG", "KeyH", "KeyJ", "KeyK", "KeyL", "Semicolon", "Quote", ["Enter", 2.25]],
  [["ShiftLeft", 2.25], "KeyZ", "KeyX", "KeyC", "KeyV", "KeyB", "KeyN", "KeyM", "Comma", "Period", "Slash", ["ShiftRight", 2.75]],
  [["ControlLeft", 1.25], ["MetaLeft", 1.25], ["AltLeft", 1.25], ["Space", 6.25], ["AltRight", 1.25], ["MetaRight", 1.25], ["ContextMenu", 1.25], ["ControlRight", 1.25]],
];

const NAV_ROWS: readonly (readonly Entry[])[] = [
  ["PrintScreen", "ScrollLock", "Pause"],
  ["Insert", "Home", "PageUp"],
  ["Delete", "End", "PageDown"],
  [],
  [1, "ArrowUp", 1],
  ["ArrowLeft", "ArrowDown", "ArrowRight"],
];

const NAV_LEFT = 15.35;
const BOARD_UNITS = 18.35;
const ROWS = 6;
const INSET = 0.06;
/** Per row: a main-block key whose centre lies left of this belongs to the left hand. */
const ROW_SPLITS = [7.5, 6.5, 6.5, 6.75, 7.25, 7.5];

/** Codes without a key of their own, and the key that shows them. */
export const KEY_ALIASES: Readonly<Record<string, string>> = Object.freeze({
  Numpad0: "Digit0",
  Numpad1: "Digit1",
  Numpad2: "Digit2",
  Numpad3: "Digit3",
  Numpad4: "Digit4",
  Numpad5: "Digit5",
  Numpad6: "Digit6",
  Numpad7: "Digit7",
  Numpad8: "Digit8",
  Numpad9: "Digit9",
  NumpadEnter: "Enter",
  NumpadAdd: "Equal",
  NumpadSubtract: "Minus",
  NumpadMultiply: "Digit8",
  NumpadDivide: "Slash",
  NumpadDecimal: "Period",
  NumLock: "Pause",
  F13: "PrintScreen",
  F14: "ScrollLock",
  F15: "Pause",
});

function buildKeys(): KeyRecord[] {
  const keys: KeyRecord[] = [];
  const place = (rows: readonly (readonly Entry[])[], left: number, sideOf: (centre: number, row: number) => Side) => {
    rows.forEach((entries, row) => {
      let x = left;
      for (const entry of entries) {
        if (typeof entry === "number") {
          x += entry;
          continue;
        }
        const [code, width] = typeof entry === "string" ? [entry, 1] : entry;
        keys.push({
          code,
          u: (x + INSET) / BOARD_UNITS,
          v: (row + INSET) / ROWS,
          w: (width - 2 * INSET) / BOARD_UNITS,
          h: (1 - 2 * INSET) / ROWS,
          side: sideOf(x + width / 2, row),
        });
        x += width;
      }
    });
  };
  place(MAIN_ROWS, 0, (centre, row) => (centre < ROW_SPLITS[row] ? "left" : "right"));
  place(NAV_ROWS, NAV_LEFT, () => "right");
  return keys;
}

const KEYS: readonly KeyRecord[] = Object.freeze(buildKeys().map((k) => Object.freeze(k)));
const BY_CODE: ReadonlyMap<string, KeyRecord> = new Map(KEYS.map((k) => [k.code, k]));
const pool = (side: Side) => Object.freeze(KEYS.filter((k) => k.side === side && /^(Key|Digit)/.test(k.code)));
const DECOYS: Readonly<Record<Side, readonly KeyRecord[]>> = Object.freeze({ left: pool("left"), right: pool("right") });
const HOME: Readonly<Record<Side, KeyRecord>> = Object.freeze({
  left: BY_CODE.get("KeyD") as KeyRecord,
  right: BY_CODE.get("KeyK") as KeyRecord,
});

export const KeyboardLayout = Object.freeze({
  /** Board size in key units. */
  widthUnits: BOARD_UNITS,
  rows: ROWS,
  /** Every key in map order: row by row, the main block before the navigation cluster. */
  keys: KEYS,
  aliases: KEY_ALIASES,
  /** The key of a code, else the key of its alias, else undefined (the code is ignored). */
  lookup(code: string): KeyRecord | undefined {
    const own = BY_CODE.get(code);
    if (own) return own;
    const alias = Object.prototype.hasOwnProperty.call(KEY_ALIASES, code) ? KEY_ALIASES[code] : undefined;
    return alias === undefined ? undefined : BY_CODE.get(alias);
  },
  /** The letter and digit keys of a side, in map order. */
  decoys: DECOYS,
  /** Where each hand rests on the keyboard. */
  home: HOME,
});

/** Bilinear point in a quad of corners top-left, top-right, bottom-right, bottom-left. */
export function quadPoint(quad: Quad, u: number, v: number, out: [number, number] = [0, 0]): [number, number] {
  const [p0, p1, p2, p3] = quad;
  const topX = p0[0] + (p1[0] - p0[0]) * u;
  const topY = p0[1] + (p1[1] - p0[1]) * u;
  const bottomX = p3[0] + (p2[0] - p3[0]) * u;
  const bottomY = p3[1] + (p2[1] - p3[1]) * u;
  out[0] = topX + (bottomX - topX) * v;
  out[1] = topY + (bottomY - topY) * v;
  return out;
}

/** The codes' keys on the board: an alias lights the key it is shown on. */
export function highlightedKeys(pressed: ReadonlySet<string>): Set<string> {
  const out = new Set<string>();
  for (const code of pressed) {
    const key = KeyboardLayout.lookup(code);
    if (key) out.add(key.code);
  }
  return out;
}
