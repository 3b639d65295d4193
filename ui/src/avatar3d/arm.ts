// Bends a 3D character's arm so that its hand reaches a point on the desk, a free pose for raised
// and waving arms, or the webcam hand: a two-bone solution with the elbow pointing out, down and
// back, and half the wrist's twist carried by the forearm.
import { Matrix4, Quaternion, Vector3, type Object3D } from "three";
import type { HandTarget } from "../stage/desk/hand-controller";
import { clamp, damp } from "../common/math";
import type { DeskMeasures } from "./desk-measures";

export interface SeenHand {
  u: number;
  v: number;
  rx: number;
  ry: number;
  blend: number;
  ttl: number;
}

/** One arm, keyed by the viewer's side: `left` is the model's right arm. */
export interface ArmState {
  readonly upper: Object3D;
  readonly lower: Object3D;
  readonly hand: Object3D;
  /** Rest lengths shoulder–elbow and elbow–wrist. */
  readonly a: number;
  readonly b: number;
  /** +1 when the arm hangs on the viewer's right. */
  readonly out: number;
  readonly restUpper: Quaternion;
  readonly restLower: Quaternion;
  readonly restHand: Quaternion;
  readonly invFrameUpper: Quaternion;
  readonly invFrameLower: Quaternion;
  readonly invFrameHand: Quaternion;
  press: number;
  readonly seen: SeenHand;
}

/** What a reach reads of the character besides its arm. */
export interface ReachContext {
  readonly desk: DeskMeasures;
  readonly unit: number;
  readonly handLength: number;
  readonly faceWidth: number;
  readonly eyeHeight: number;
  readonly head: Object3D;
  readonly gamepad: boolean;
  /** Raise (0..1) and wave (−1..1) of this side's arm. */
  readonly raise: number;
  readonly wave: number;
  /** The running motion's IK weight factor for this side's chain, 1 when it names none. */
  readonly ik: number;
}

const Z = Object.freeze(new Vector3(0, 0, 1));
const DOWN = Object.freeze(new Vector3(0, -1, 0));

const basis = new Matrix4();
const fx = new Vector3();
const fy = new Vector3();
const fz = new Vector3();

/**
 * The rotation that turns the local x axis onto x (a unit vector) and the local z axis onto the
 * normal of the plane of x and h.
 */
export function frameFromAxes(x: Vector3, h: Vector3, out = new Quaternion()): Quaternion {
  fz.crossVectors(x, h);
  if (fz.lengthSq() < 1e-10) fz.crossVectors(x, Math.abs(x.y) < 0.9 ? DOWN : Z);
  fz.normalize();
  fy.crossVectors(fz, x);
  return out.setFromRotationMatrix(basis.makeBasis(x, fy, fz));
}

const scratchScale = new Vector3();

function worldPosition(node: Object3D, out: Vector3): Vector3 {
  return out.setFromMatrixPosition(node.matrixWorld);
}

function worldRotation(node: Object3D, out: Quaternion): Quaternion {
  node.matrixWorld.decompose(fx, out, scratchScale);
  return out;
}

/** The arm's rest measures from its bones' current (rest) world matrices. */
export function buildArm(upper: Object3D, lower: Object3D, hand: Object3D, modelSide: "left" | "right"): ArmState {
  const S = worldPosition(upper, new Vector3());
  const E = worldPosition(lower, new Vector3());
  const W = worldPosition(hand, new Vector3());
  const s = E.clone().sub(S).normalize();
  const c = W.clone().sub(E).normalize();
  const out = S.x > 0 ? 1 : S.x < 0 ? -1 : modelSide === "left" ? 1 : -1;
  return {
    upper,
    lower,
    hand,
    a: E.distanceTo(S),
    b: W.distanceTo(E),
    out,
    restUpper: worldRotation(upper, new Quaternion()),
    restLower: worldRotation(lower, new Quaternion()),
    restHand: worldRotation(hand, new Quaternion()),
    invFrameUpper: frameFromAxes(s, new Vector3().crossVectors(s, Z)).invert(),
    invFrameLower: frameFromAxes(c, new Vector3().crossVectors(c, Z)).invert(),
    invFrameHand: frameFromAxes(c, DOWN).invert(),
    press: 0,
    seen: { u: 0, v: 0, rx: Number.NaN, ry: Number.NaN, blend: 0, ttl: 0 },
  };
}

const lerpInto = (out: Vector3, a: Vector3, b: Vector3, t: number) => out.set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);

/** Scratch values of the solver, reused between calls. */
const q = new Vector3();
const f = new Vector3();
const n = new Vector3();
const w = new Vector3();
const s = new Vector3();
const t1 = new Vector3();
const t2 = new Vector3();
const t3 = new Vector3();
const dx = new Vector3();
const pole = new Vector3();
const el = new Vector3();
const wp = new Vector3();
const u1 = new Vector3();
const u2 = new Vector3();
const j = new Vector3();
const qUpper = new Quaternion();
const qFore = new Quaternion();
const qHand = new Quaternion();
const qTmp = new Quaternion();
const qTwist = new Quaternion();
const IDENTITY = Object.freeze(new Quaternion());

/** Where the wrist of the arm wants to be this frame, with finger direction f and palm normal n. */
function wristTarget(A: ArmState, o: HandTarget, ctx: ReachContext, dt: number): void {
  const d = ctx.desk;
  const U = ctx.unit;
  const c = ctx.handLength;
  A.press = damp(A.press, o.down ? 1 : 0, 0.02, dt);
  if (ctx.gamepad) {
    q.set(o.x, d.padY + 0.02 * U, d.padZ - 0.1 * U);
    f.set(-0.75 * A.out, -0.1, 0.6).normalize();
  } else {
    const m = clamp((o.x - d.keyboardRight) / (d.mouseLeft - d.keyboardRight + 1e-6), 0, 1);
    q.set(o.x, d.keyTop + (d.mouseTop - d.keyTop) * m + 0.07 * U * (1 - A.press) * (1 - 0.85 * m), o.y);
    f.set(-0.12 * A.out, -0.42, 1).normalize();
  }
  n.copy(DOWN).addScaledVector(f, -DOWN.dot(f)).normalize();
  w.copy(q).addScaledVector(f, -0.72 * c).addScaledVector(n, -0.3 * c);

  const r = 0.94 * (A.a + A.b);
  const freedom = 1 - o.weight * ctx.ik;
  if (freedom > 0.001) {
    const g = ctx.raise;
    const v = ctx.wave;
    const out = A.out;
    lerpInto(t1, t2.set(0.3 * out, -0.9, 0.25), t3.set(0.72 * out + 0.4 * v, 0.78, 0.3), g).normalize();
    w.lerp(t2.copy(s).addScaledVector(t1, r), freedom);
    lerpInto(t1, t2.set(0.2 * out, -1, 0.1), t3.set(0.1 * out + 0.45 * v, 1, 0.1), g).normalize();
    f.lerp(t1, freedom).normalize();
    n.lerp(Z, freedom).normalize();
  }

  const seen = A.seen;
  seen.ttl -= dt;
  seen.blend = damp(seen.blend, seen.ttl > 0 ? 1 : 0, 0.07, dt);
  if (seen.blend > 0.005) {
    const h = worldPosition(ctx.head, t1);
    if (Number.isFinite(seen.rx) && Number.isFinite(seen.ry))
      t2.set(h.x + seen.rx * ctx.faceWidth, h.y + ctx.eyeHeight - seen.ry * ctx.faceWidth, 0.5 * U + 0.35 * ctx.faceWidth);
    else t2.set((seen.u - 0.5) * 2.6 * U, h.y + (0.35 - seen.v) * 2.2 * U, 0.55 * U);
    w.lerp(t2, seen.blend);
    f.lerp(t3.set(0, 1, 0.1), seen.blend).normalize();
    n.lerp(Z, seen.blend).normalize();
  }
}

/**
 * Poses one arm toward its hand target: the bones' local rotations are set; the caller has
 * brought the body's world matrices up to date.
 */
export function reach(A: ArmState, o: HandTarget, ctx: ReachContext, dt: number): void {
  worldPosition(A.upper, s);
  wristTarget(A, o, ctx, dt);

  const { a, b } = A;
  dx.subVectors(w, s);
  const length = dx.length();
  const L = clamp(length, Math.abs(a - b) + 0.001, 0.999 * (a + b));
  if (length < 1e-9) dx.set(0, -1, 0);
  else dx.divideScalar(length);
  const cs = clamp((a * a + L * L - b * b) / (2 * a * L), -1, 1);
  pole.set(0.6 * A.out, -1, -0.5);
  pole.addScaledVector(dx, -pole.dot(dx));
  if (pole.lengthSq() < 1e-6) pole.set(A.out, 0, 0);
  pole.normalize();
  el.copy(s).addScaledVector(dx, a * cs).addScaledVector(pole, a * Math.sqrt(1 - cs * cs));
  wp.copy(s).addScaledVector(dx, L);
  u1.subVectors(el, s).normalize();
  u2.subVectors(wp, el).normalize();
  j.crossVectors(u1, u2);
  if (j.lengthSq() < 1e-8) j.crossVectors(u1, Z);
  j.normalize();

  frameFromAxes(u1, j, qUpper).multiply(A.invFrameUpper).multiply(A.restUpper);
  frameFromAxes(u2, j, qFore).multiply(A.invFrameLower).multiply(A.restLower);
  frameFromAxes(f, n, qHand).multiply(A.invFrameHand).multiply(A.restHand);

  // The forearm takes half the wrist's twist about its own axis.
  qTmp.copy(A.restLower).invert().premultiply(qFore).multiply(A.restHand); // r0 = fore · restLower⁻¹ · restHand
  qTmp.invert().premultiply(qHand); // F = hand · r0⁻¹
  const along = qTmp.x * u2.x + qTmp.y * u2.y + qTmp.z * u2.z;
  qTwist.set(u2.x * along, u2.y * along, u2.z * along, qTmp.w);
  const lengthSq = qTwist.lengthSq();
  if (lengthSq > 1e-10) {
    qTwist.normalize();
    if (qTwist.w < 0) qTwist.set(-qTwist.x, -qTwist.y, -qTwist.z, -qTwist.w);
    qTmp.copy(IDENTITY).slerp(qTwist, 0.5);
    qFore.premultiply(qTmp);
  }

  const parent = A.upper.parent;
  if (parent) worldRotation(parent, qTmp).invert();
  else qTmp.identity();
  A.upper.quaternion.copy(qTmp).multiply(qUpper);
  A.lower.quaternion.copy(qUpper).invert().multiply(qFore);
  A.hand.quaternion.copy(qFore).invert().multiply(qHand);
}
