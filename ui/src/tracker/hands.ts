// Which wrist is the character's left and right hand, where it is in the picture and relative to
// the face.

import { clamp } from "../common/math";
import type { HandEntry, HandSides } from "./records";

export interface Point {
  x: number;
  y: number;
}

/** The face in the last face frame: the midpoint of the cheeks (x, y), its width w, and when (ms). */
export interface FaceReference {
  x: number;
  y: number;
  w: number;
  at: number;
}

export function pickHands(wrists: readonly Point[], mirror: boolean, ref: FaceReference | null, aspect: number): HandSides {
  const usable = ref !== null && ref.w > 0.03 && Number.isFinite(ref.x) && Number.isFinite(ref.y);
  const sides: HandSides = {};
  for (const { x, y } of wrists) {
    if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
    const u = clamp(mirror ? 1 - x : x, 0, 1);
    const v = clamp(y, 0, 1);
    let entry: HandEntry;
    let side: "left" | "right";
    if (usable) {
      const rx = ((x - ref.x) / ref.w) * (mirror ? -1 : 1);
      const ry = (y - ref.y) / aspect / ref.w;
      if (ry > 1.9) continue; // far below the face: a hand resting on the desk
      entry = { u, v, rx: clamp(rx, -4, 4), ry: clamp(ry, -3, 3) };
      side = rx < 0 ? "left" : "right";
    } else {
      if (y > 0.82) continue;
      entry = { u, v };
      side = u < 0.5 ? "left" : "right";
    }
    const current = sides[side];
    if (!current || entry.v < current.v) sides[side] = entry;
  }
  return sides;
}

const FIELDS = [
  ["U", "u"],
  ["V", "v"],
  ["RX", "rx"],
  ["RY", "ry"],
] as const;

/** The picked sides as one flat map ("leftU", "leftV", "leftRX", …) for the hand filters. */
export function handValues(sides: HandSides): Record<string, number> {
  const values: Record<string, number> = {};
  for (const side of ["left", "right"] as const) {
    const entry = sides[side];
    if (!entry) continue;
    for (const [suffix, key] of FIELDS) {
      const value = entry[key];
      if (value !== undefined) values[side + suffix] = value;
    }
  }
  return values;
}

/** The hands object again, from the filtered flat map, for the sides and fields that were picked. */
export function handsFromValues(sides: HandSides, values: Readonly<Record<string, number>>): HandSides {
  const out: HandSides = {};
  for (const side of ["left", "right"] as const) {
    const entry = sides[side];
    if (!entry) continue;
    const filtered: HandEntry = { u: values[side + "U"], v: values[side + "V"] };
    if (entry.rx !== undefined) filtered.rx = values[side + "RX"];
    if (entry.ry !== undefined) filtered.ry = values[side + "RY"];
    out[side] = filtered;
  }
  return out;
}
