// Drives a built-in character the way the avatar window does, without drawing: idle life, expressions
// and motions through the mixer, both hands on IK chains aimed at keys or the mouse. Shared by the
// package tests (Node) and the screenshot page (Chromium).
import { AVATAR_LAYERS, ParamMixer } from "../../src/stage/mixer/mixer";
import { ExpressionPlayer, IdleAnimator, MotionPlayer } from "../../src/stage/mixer/animators";
import { Rig } from "../../src/stage/rig/rig";
import type { RigDocument } from "../../src/package/schema";

type Point = [number, number];
type Quad = readonly (readonly [number, number])[];

// Left edge and width (key units) and row of the keys the pictures and tests use; the board is
// 18.35 units by 6 rows.
const KEYS: Record<string, [number, number, number]> = {
  Escape: [0, 0, 1], ControlLeft: [0, 5, 1.25], Space: [3.75, 5, 6.25], KeyQ: [1.5, 2, 1], KeyZ: [2.25, 4, 1],
  KeyA: [1.75, 3, 1], KeyS: [2.75, 3, 1], KeyD: [3.75, 3, 1], KeyF: [4.75, 3, 1], KeyG: [5.75, 3, 1],
  KeyH: [6.75, 3, 1], KeyJ: [7.75, 3, 1], KeyK: [8.75, 3, 1], KeyL: [9.75, 3, 1],
  Backspace: [13, 1, 2], Enter: [12.75, 3, 2.25], ShiftRight: [12.25, 4, 2.75], Pause: [17.35, 0, 1], ArrowRight: [17.35, 5, 1],
};
export const KEY_CODES = Object.keys(KEYS);
/** Keys typed by the left hand; every other key of the table belongs to the right hand. */
export const LEFT_KEYS = new Set(["Escape", "ControlLeft", "Space", "KeyQ", "KeyZ", "KeyA", "KeyS", "KeyD", "KeyF", "KeyG"]);
const LIFT = 9;

export function quadPoint(q: Quad, u: number, v: number): Point {
  const tx = q[0][0] + (q[1][0] - q[0][0]) * u;
  const ty = q[0][1] + (q[1][1] - q[0][1]) * u;
  const bx = q[3][0] + (q[2][0] - q[3][0]) * u;
  const by = q[3][1] + (q[2][1] - q[3][1]) * u;
  return [tx + (bx - tx) * v, ty + (by - ty) * v];
}

/** Where a hand's wrist goes for a key, with the rows facing the character; hovering unless pressed. */
export function keyPoint(scene: RigDocument["scene"], code: string, pressed: boolean): Point {
  const [x, row, width] = KEYS[code];
  const u = (x + width / 2) / 18.35;
  const n = (row + 0.06 + 0.44) / 6;
  const [px, py] = quadPoint(scene.keyboard!.quad, u, 1 - n);
  const off = scene.hands.keyOffset ?? [0, 0];
  return [px + off[0], py + off[1] - (pressed ? 0 : LIFT)];
}

/** The right hand on a mouse resting in the middle of its pad. */
export function mousePoint(scene: RigDocument["scene"], u = 0.5, v = 0.5): Point {
  const [px, py] = quadPoint(scene.mouse!.quad, 0.2 + 0.6 * u, 0.25 + 0.5 * v);
  const off = scene.hands.mouseOffset ?? [0, 0];
  return [px + off[0], py + off[1] - LIFT];
}

export class Puppet {
  readonly rig: Rig;
  readonly mixer = new ParamMixer();
  readonly idle: IdleAnimator;
  readonly expressions: ExpressionPlayer;
  readonly motions: MotionPlayer;
  /** Wrist targets of the "L" and "R" chains; null leaves the arms to their bindings. */
  hands: { L: Point; R: Point } | null;

  constructor(readonly doc: RigDocument) {
    this.rig = new Rig(doc);
    const layers = Object.fromEntries(
      AVATAR_LAYERS.map((l) => [l.name, this.mixer.layer(l.name, l.priority, { fade: l.fade, additive: l.additive })]),
    );
    this.idle = new IdleAnimator(layers.idle, 1);
    this.expressions = new ExpressionPlayer(layers.expression, doc.expressions);
    this.motions = new MotionPlayer(layers.motion, doc.motions);
    this.hands = { L: keyPoint(doc.scene, "KeyD", false), R: mousePoint(doc.scene) };
  }

  step(dt: number): void {
    this.idle.update(dt);
    this.expressions.update(dt);
    this.motions.update(dt);
    this.mixer.apply(this.rig, dt);
    if (this.hands) {
      for (const chain of ["L", "R"] as const) {
        const [x, y] = this.hands[chain];
        this.rig.setIK(chain, x, y, this.motions.ikWeights.get(chain) ?? 1);
      }
    }
    this.rig.update(dt);
  }

  /** Advances `seconds` in frames of 1/60 s. */
  run(seconds: number): void {
    const frames = Math.round(seconds * 60);
    for (let i = 0; i < frames; i++) this.step(1 / 60);
  }
}
