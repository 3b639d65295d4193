// The parameters, expressions and motions of every 3D character, and the ones a model's own
// expressions add.
import type { StateParam } from "../avatar/types";
import type { ExpressionDef, MotionDef } from "../stage/mixer/animators";
import { STANDARD_PARAMS } from "../package/limits";
import type { Curve } from "../common/math";

/** Parameters only 3D characters have; "L" and "R" name the arm on the viewer's left and right. */
export const ARM_PARAMS: readonly StateParam[] = Object.freeze([
  { id: "armRaiseL", min: 0, max: 1, default: 0, group: "Standard" },
  { id: "armRaiseR", min: 0, max: 1, default: 0, group: "Standard" },
  { id: "armWaveL", min: -1, max: 1, default: 0, group: "Standard" },
  { id: "armWaveR", min: -1, max: 1, default: 0, group: "Standard" },
]);

/** Expression names that never enter the custom part of the expression list. */
export const RESERVED_EXPRESSIONS: ReadonlySet<string> = new Set([
  "happy", "sad", "angry", "surprised", "relaxed", "neutral",
  "aa", "ih", "ou", "ee", "oh",
  "blink", "blinkLeft", "blinkRight", "lookUp", "lookDown", "lookLeft", "lookRight",
  "smile", "frown", "browUp", "browDown", "blush",
]);

/** A model expression name that may become an "x." parameter and a listed expression. */
export const EXPRESSION_NAME = /^[a-zA-Z_][\w.-]{0,50}$/;
const MAX_CUSTOM_EXPRESSIONS = 40;

const negate = (curve: Curve): Curve => curve.map(([t, v]) => [t, v === 0 ? 0 : -v] as const);

const CHEER_RAISE: Curve = [[0, 0], [0.25, 1], [1.3, 1], [1.6, 0]];
const CHEER_WAVE: Curve = [[0, 0], [0.25, -0.5], [0.5, 0.5], [0.75, -0.5], [1, 0.5], [1.3, -0.2], [1.6, 0]];
const CHEER_IK: Curve = [[0, 1], [0.15, 0], [1.4, 0], [1.6, 1]];

/** The fixed motions of every 3D character; "ik" frees an arm (0) from the desk for raise and wave. */
export const MOTIONS_3D: readonly MotionDef[] = Object.freeze<MotionDef[]>([
  { id: "nod", label: "Nod", duration: 0.9, tracks: { headPitch: [[0, 0], [0.18, 0.9], [0.4, -0.2], [0.62, 0.8], [0.9, 0]] } },
  {
    id: "shake",
    label: "Shake head",
    duration: 1.0,
    tracks: { headYaw: [[0, 0], [0.15, -0.8], [0.4, 0.8], [0.65, -0.6], [0.85, 0.4], [1, 0]] },
  },
  {
    id: "jump",
    label: "Jump",
    duration: 0.7,
    tracks: {
      bodyBounce: [[0, 0], [0.1, 0.5], [0.3, -1], [0.5, 0.4], [0.7, 0]],
      eyeSmile: [[0, 0], [0.1, 1], [0.6, 1], [0.7, 0]],
    },
  },
  {
    id: "wave",
    label: "Wave",
    duration: 1.8,
    tracks: {
      armRaiseR: [[0, 0], [0.3, 1], [1.5, 1], [1.8, 0]],
      armWaveR: [[0, 0], [0.3, -0.6], [0.5, 1], [0.7, -0.6], [0.9, 1], [1.1, -0.6], [1.3, 1], [1.5, -0.3], [1.8, 0]],
      headRoll: [[0, 0], [0.3, 0.5], [1.5, 0.5], [1.8, 0]],
      mouthOpen: [[0, 0], [0.3, 0.6], [1.5, 0.6], [1.8, 0]],
      mouthSmile: [[0, 0], [0.3, 1], [1.5, 1], [1.8, 0]],
    },
    ik: { R: [[0, 1], [0.2, 0], [1.6, 0], [1.8, 1]] },
  },
  {
    id: "cheer",
    label: "Cheer",
    duration: 1.6,
    tracks: {
      armRaiseL: CHEER_RAISE,
      armRaiseR: CHEER_RAISE,
      armWaveL: CHEER_WAVE,
      armWaveR: negate(CHEER_WAVE),
      bodyBounce: [[0, 0], [0.25, -0.8], [0.5, 0.1], [0.75, -0.8], [1, 0.1], [1.25, -0.6], [1.6, 0]],
      eyeSmile: [[0, 0], [0.2, 1], [1.4, 1], [1.6, 0]],
      mouthOpen: [[0, 0], [0.2, 0.9], [1.4, 0.9], [1.6, 0]],
    },
    ik: { L: CHEER_IK, R: CHEER_IK },
  },
  {
    id: "laugh",
    label: "Laugh",
    duration: 1.4,
    tracks: {
      bodyBounce: [[0, 0], [0.1, -0.4], [0.2, 0.1], [0.3, -0.4], [0.4, 0.1], [0.5, -0.4], [0.6, 0.1], [0.7, -0.4], [0.8, 0.1], [0.9, -0.3], [1.4, 0]],
      eyeSmile: [[0, 0], [0.1, 1], [1.2, 1], [1.4, 0]],
      mouthOpen: [[0, 0], [0.1, 1], [1.2, 0.8], [1.4, 0]],
      headPitch: [[0, 0], [0.15, -0.4], [1.2, -0.3], [1.4, 0]],
    },
  },
]);

/** The standard and arm parameters, then an "x." parameter per usable expression name of the model. */
export function paramDefs3D(expressionNames: readonly string[]): StateParam[] {
  const out: StateParam[] = Object.entries(STANDARD_PARAMS).map(([id, [min, max, def]]) => ({ id, min, max, default: def, group: "Standard" }));
  for (const p of ARM_PARAMS) out.push({ ...p });
  for (const name of expressionNames)
    if (EXPRESSION_NAME.test(name)) out.push({ id: `x.${name}`, min: 0, max: 1, default: 0, group: "Expressions" });
  return out;
}

const PRESETS = [
  ["happy", "Happy"],
  ["sad", "Sad"],
  ["angry", "Angry"],
  ["surprised", "Surprised"],
] as const;

/** The expression list of a model with these expression names, in the model's order. */
export function expressionDefs3D(expressionNames: readonly string[]): ExpressionDef[] {
  const has = new Set(expressionNames);
  const out: ExpressionDef[] = [];
  for (const [id, label] of PRESETS) if (has.has(id)) out.push({ id, label, values: { [`x.${id}`]: 1 } });
  out.push({
    id: "shy",
    label: "Shy",
    values: { blush: 1, headPitch: 0.3, headRoll: 0.3, eyeY: 0.6, ...(has.has("relaxed") ? { "x.relaxed": 0.5 } : {}) },
  });
  out.push({
    id: "nervous",
    label: "Nervous",
    values: { eyeX: -0.7, browL: -0.5, browR: -0.5, bodyLean: 0.2, ...(has.has("sad") ? { "x.sad": 0.5 } : {}) },
  });
  out.push({
    id: "sleepy",
    label: "Sleepy",
    values: { headPitch: 0.4, eyeOpenL: 0.3, eyeOpenR: 0.3, ...(has.has("relaxed") ? { "x.relaxed": 0.6 } : {}) },
  });
  const custom = expressionNames.filter((name) => !RESERVED_EXPRESSIONS.has(name) && EXPRESSION_NAME.test(name));
  for (const name of custom.slice(0, MAX_CUSTOM_EXPRESSIONS)) out.push({ id: name, label: name, values: { [`x.${name}`]: 1 } });
  return out;
}
