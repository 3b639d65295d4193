// Turns the standard face parameters into weights of a model's named expressions.
import { clamp } from "../common/math";

/**
 * An expression that overrides blinking hides blinks at any weight above 0. Face tracking can keep
 * a tiny weight on "happy" or "relaxed" for good, which would stop blinking for good, so below this
 * weight such an expression is left out.
 */
export const BLINK_BLOCK_THRESHOLD = 0.05;

export interface ModelExpression {
  readonly name: string;
  /** Its "x." parameter id. */
  readonly param: string;
  /** Whether it hides blinks while it shows. */
  readonly blocksBlink: boolean;
}

const contribution = new Map<string, number>();

/** The weight of each expression of the model, in the order given. */
export function expressionWeights(
  expressions: readonly ModelExpression[],
  has: ReadonlySet<string>,
  p: (id: string) => number,
  out: number[] = [],
): number[] {
  contribution.clear();
  const give = (name: string, value: number) => {
    if (!has.has(name)) return;
    const v = Math.max(value, 0);
    contribution.set(name, Math.max(contribution.get(name) ?? 0, v));
  };
  const smile = p("mouthSmile");
  give("happy", p("eyeSmile"));
  if (!has.has("smile")) give("happy", 0.7 * smile);
  give("smile", smile);
  give("frown", -smile);
  const wide = p("mouthWide");
  give("aa", p("mouthOpen") * (1 - 0.35 * Math.abs(wide)));
  give("ee", 0.55 * Math.max(wide, 0));
  give("ou", 0.75 * Math.max(-wide, 0));
  if (has.has("blinkLeft") && has.has("blinkRight")) {
    // eyeOpenL is the eye on the viewer's left: the model's right eye.
    give("blinkRight", 1 - p("eyeOpenL"));
    give("blinkLeft", 1 - p("eyeOpenR"));
  } else {
    give("blink", 1 - Math.min(p("eyeOpenL"), p("eyeOpenR")));
  }
  const brow = (p("browL") + p("browR")) / 2;
  give("browUp", brow);
  give("browDown", -brow);
  give("blush", p("blush"));

  out.length = expressions.length;
  for (let i = 0; i < expressions.length; i++) {
    const e = expressions[i];
    const weight = clamp((contribution.get(e.name) ?? 0) + p(e.param), 0, 1);
    out[i] = e.blocksBlink && weight < BLINK_BLOCK_THRESHOLD ? 0 : weight;
  }
  return out;
}
