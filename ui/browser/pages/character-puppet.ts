// Drives a built-in character the way the avatar window does, without drawing: idle life, expressions
// and motions through the mixer, both hands on IK chains aimed at keys or the mouse. Shared by the
// package tests (Node) and the screenshot page (Chromium).
import { AVATAR_LAYERS, ParamMixer } from "../../src/stage/mixer";
import { ExpressionPlayer, IdleAnimator, MotionPlayer } from "../../src/stage/animators";
import { Rig } from "../../src/stage/rig";
import type { RigDocument } from "../../src/stage/schema";

type Point = [number, number];
type Quad = readonly (readonly [number, number])[];

// Left edge (key units) and row of the keys the pictures use; the board is 18.35 units by 6 rows.
const KEYS: Record<string, [number, number]> = {
  KeyA: [1.75, 3], KeyS: [2.75, 3], KeyD: [3.75, 3], KeyF: [4.75, 3], KeyG: [5.75, 3],
  KeyH: [6.75, 3], KeyJ: [7.75, 3], KeyK: [8.75, 3], KeyL: [9.75, 3],
  KeyW: [2.5, 2], KeyE: [3.5, 2], KeyI: [8.5, 2], KeyO: [9.5, 2],
};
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
  const [x, row] = KEYS[code];
  const u = (x + 0.06 + 0.44) / 18.35;
  const n = (row + 0.06 + 0.44) / 6;
  const [px, py] = quadPoint(scene.keyboard!.quad, u, 1 - n);
  const off = scene.hands.keyOffset ?? [0, 0];
  return [px + off[0], py + off[1] - (pressed ? 0 : LIFT)];
}

/** The right hand on a mouse resting in the middle of its pad. */
export function mousePoint(scene: RigDocument["scene"]): Point {
  const [px, py] = quadPoint(scene.mouse!.quad, 0.5, 0.5);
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
