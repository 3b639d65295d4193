import { expect, test } from "vitest";
import { expressionWeights, type ModelExpression } from "./expression-weights";

const KIT = ["happy", "smile", "frown", "aa", "ee", "ou", "blink", "blinkLeft", "blinkRight", "browUp", "browDown", "blush", "relaxed"];
const NO_SMILE_OR_SIDES = ["happy", "aa", "blink", "sad"];

function weights(names: string[], params: Record<string, number>, blocking: string[] = []): Record<string, number> {
  const list: ModelExpression[] = names.map((name) => ({ name, param: `x.${name}`, blocksBlink: blocking.includes(name) }));
  const out = expressionWeights(list, new Set(names), (id) => params[id] ?? (id.startsWith("eyeOpen") ? 1 : 0));
  return Object.fromEntries(names.map((n, i) => [n, Math.round(out[i] * 1000) / 1000]));
}

test("face parameters become expression weights", () => {
  const cases: [string[], Record<string, number>, Record<string, number>][] = [
    [KIT, { mouthSmile: 1 }, { happy: 0, smile: 1, frown: 0 }],
    [NO_SMILE_OR_SIDES, { mouthSmile: 1 }, { happy: 0.7 }],
    [NO_SMILE_OR_SIDES, { mouthSmile: 1, eyeSmile: 0.9 }, { happy: 0.9 }],
    [KIT, { mouthSmile: -0.5 }, { smile: 0, frown: 0.5 }],
    [KIT, { mouthOpen: 1, mouthWide: 1 }, { aa: 0.65, ee: 0.55, ou: 0 }],
    [KIT, { mouthOpen: 0.5, mouthWide: -1 }, { aa: 0.325, ee: 0, ou: 0.75 }],
    // eyeOpenL closes the eye on the viewer's left, the model's right eye.
    [KIT, { eyeOpenL: 0, eyeOpenR: 1 }, { blinkRight: 1, blinkLeft: 0, blink: 0 }],
    [NO_SMILE_OR_SIDES, { eyeOpenL: 0.2, eyeOpenR: 0.6 }, { blink: 0.8 }],
    [KIT, { browL: 0.6, browR: 0.2 }, { browUp: 0.4, browDown: 0 }],
    [KIT, { browL: -1, browR: -0.5 }, { browUp: 0, browDown: 0.75 }],
    [KIT, { blush: 0.4, "x.blush": 0.3 }, { blush: 0.7 }],
    // An "x." parameter adds to whatever drives the expression, clamped to 0..1.
    [KIT, { "x.happy": 1, eyeSmile: 0.5 }, { happy: 1 }],
    [KIT, { "x.relaxed": 0.4 }, { relaxed: 0.4 }],
    [KIT, { "x.aa": -2, mouthOpen: 1 }, { aa: 0 }],
  ];
  for (const [names, params, expected] of cases) expect(weights(names, params), JSON.stringify(params)).toMatchObject(expected);
});

test("an expression that hides blinks is left out below a small weight", () => {
  const cases: [number, number][] = [
    [0.03, 0],
    [0.049, 0],
    [0.05, 0.05],
    [0.3, 0.3],
  ];
  for (const [smile, happy] of cases) expect(weights(KIT, { eyeSmile: smile }, ["happy"]).happy).toBeCloseTo(happy, 6);
  expect(weights(KIT, { eyeSmile: 0.03 }).happy).toBeCloseTo(0.03, 6);
});
