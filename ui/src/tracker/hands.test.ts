import { describe, expect, it } from "vitest";
import { handsFromValues, handValues, pickHands, type FaceReference } from "./hands";

const FACE: FaceReference = { x: 0.5, y: 0.3, w: 0.2, at: 0 };

/** Numbers rounded to 9 places, so that tables can be written in decimals. */
const rounded = (value: unknown) =>
  JSON.parse(JSON.stringify(value, (_, v) => (typeof v === "number" ? Math.round(v * 1e9) / 1e9 : v)));

describe("pickHands", () => {
  it.each([
    ["without a face: sides by the picture's halves, mirrored", [{ x: 0.7, y: 0.5 }, { x: 0.2, y: 0.4 }], true, null,
      { left: { u: 0.3, v: 0.5 }, right: { u: 0.8, v: 0.4 } }],
    ["without a face and without mirror", [{ x: 0.7, y: 0.5 }], false, null, { right: { u: 0.7, v: 0.5 } }],
    ["without a face a hand below the desk line is ignored", [{ x: 0.3, y: 0.83 }], true, null, {}],
    ["two hands on one side: the higher wins", [{ x: 0.8, y: 0.6 }, { x: 0.9, y: 0.3 }], true, null,
      { left: { u: 0.1, v: 0.3 } }],
    ["non-finite wrists are skipped", [{ x: Number.NaN, y: 0.3 }, { x: 0.4, y: Infinity }], true, null, {}],
    ["with a face: sides and offsets from the face, flipped with mirror", [{ x: 0.7, y: 0.45 }], true, FACE,
      { left: { u: 0.3, v: 0.45, rx: -1, ry: 0.5625 } }],
    ["with a face, without mirror", [{ x: 0.7, y: 0.45 }], false, FACE, { right: { u: 0.7, v: 0.45, rx: 1, ry: 0.5625 } }],
    ["with a face offsets are clamped", [{ x: 1.5, y: 0.6 }], false, FACE, { right: { u: 1, v: 0.6, rx: 4, ry: 1.125 } }],
    ["with a face a hand far below it rests on the desk", [{ x: 0.5, y: 0.85 }], true, FACE, {}],
    ["a face narrower than 0.03 is not used", [{ x: 0.7, y: 0.45 }], true, { ...FACE, w: 0.03 },
      { left: { u: 0.3, v: 0.45 } }],
  ])("%s", (_, wrists, mirror, face, expected) => {
    expect(rounded(pickHands(wrists, mirror, face, 4 / 3))).toEqual(expected);
  });
});

describe("hand values", () => {
  it("flatten for the filters and come back for the picked sides only", () => {
    const sides = { left: { u: 0.2, v: 0.3, rx: -1, ry: 0.5 }, right: { u: 0.9, v: 0.4 } };
    const values = handValues(sides);
    expect(values).toEqual({ leftU: 0.2, leftV: 0.3, leftRX: -1, leftRY: 0.5, rightU: 0.9, rightV: 0.4 });
    expect(handsFromValues(sides, { ...values, leftU: 0.25 })).toEqual({ ...sides, left: { ...sides.left, u: 0.25 } });
    expect(handsFromValues({}, values)).toEqual({});
  });
});
