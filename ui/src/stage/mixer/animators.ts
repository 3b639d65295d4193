// The three animators that write into mixer layers: idle life, expressions and motions.
import { curveAt, damp, seededRandom, type Curve } from "../../common/math";
import type { ParamLayer } from "./mixer";

const BLINK: Curve = [
  [0, 1],
  [0.06, 0],
  [0.1, 0],
  [0.22, 1],
];
const BLINK_LENGTH = 0.22;
const BREATH_PERIOD = 3.6;

/** Breathing, blinking, head sway and glances; the same at every start for a given seed. */
export class IdleAnimator {
  t = 0;
  private nextBlink = 1.5;
  private blinkT = -1;
  private glanceX = 0;
  private glanceY = 0;
  private nextGlance = 2;
  private eyeX = 0;
  private eyeY = 0;
  private readonly random: () => number;

  constructor(
    readonly layer: ParamLayer,
    seed = 1,
  ) {
    this.random = seededRandom(seed);
  }

  update(dt: number): void {
    const L = this.layer;
    const t = (this.t += dt);
    L.set("breath", 0.5 - 0.5 * Math.cos((2 * Math.PI * t) / BREATH_PERIOD));

    if (this.blinkT < 0 && t >= this.nextBlink) this.blinkT = 0;
    let open = 1;
    if (this.blinkT >= 0) {
      this.blinkT += dt;
      open = curveAt(BLINK, this.blinkT);
      if (this.blinkT >= BLINK_LENGTH) {
        this.blinkT = -1;
        this.nextBlink = this.random() < 0.15 ? t + 0.12 : t + 2 + 4 * this.random();
      }
    }
    L.set("eyeOpenL", open);
    L.set("eyeOpenR", open);

    const n = t;
    L.set("headYaw", 0.1 * Math.sin(0.43 * n) + 0.05 * Math.sin(1.13 * n + 1));
    L.set("headRoll", 0.08 * Math.sin(0.31 * n + 2));
    L.set("headPitch", 0.06 * Math.sin(0.52 * n + 0.5));
    L.set("bodyLean", 0.08 * Math.sin(0.27 * n + 4));
    if (n >= this.nextGlance) {
      if (this.random() < 0.6) {
        this.glanceX = (this.random() - 0.5) * 0.9;
        this.glanceY = (this.random() - 0.5) * 0.5;
      } else {
        this.glanceX = 0;
        this.glanceY = 0;
      }
      this.nextGlance = n + 1 + 3 * this.random();
    }
    this.eyeX = damp(this.eyeX, this.glanceX, 0.05, dt);
    this.eyeY = damp(this.eyeY, this.glanceY, 0.05, dt);
    L.set("eyeX", this.eyeX);
    L.set("eyeY", this.eyeY);
  }
}

export interface ExpressionDef {
  readonly id: string;
  readonly label?: string;
  readonly values: Readonly<Record<string, number>>;
}

/** Named expressions, held until replaced or, when timed, until their time is up. */
export class ExpressionPlayer {
  private current: string | null = null;
  private end = Infinity;
  private t = 0;
  private readonly byId: Map<string, ExpressionDef>;

  constructor(
    readonly layer: ParamLayer,
    expressions: readonly ExpressionDef[],
  ) {
    this.byId = new Map(expressions.map((e) => [e.id, e]));
  }

  get active(): string | null {
    return this.current;
  }

  set(id: string | null, seconds?: number): boolean {
    if (id === null) {
      this.clear();
      return true;
    }
    const e = this.byId.get(id);
    if (!e) return false;
    this.layer.releaseAll();
    for (const [param, value] of Object.entries(e.values)) this.layer.set(param, value, 1);
    this.current = id;
    this.end = seconds !== undefined && seconds > 0 ? this.t + seconds : Infinity;
    return true;
  }

  update(dt: number): void {
    this.t += dt;
    if (this.current !== null && this.t >= this.end) this.clear();
  }

  private clear(): void {
    this.layer.releaseAll();
    this.current = null;
    this.end = Infinity;
  }
}

export interface MotionDef {
  readonly id: string;
  readonly label?: string;
  readonly duration: number;
  readonly loop?: boolean;
  readonly tracks: Readonly<Record<string, Curve>>;
  readonly ik?: Readonly<Record<string, Curve>>;
}

/** Named motions: parameter curves over time plus factors on the hand chains' IK weights. */
export class MotionPlayer {
  readonly ikWeights = new Map<string, number>();
  private current: MotionDef | null = null;
  private t = 0;
  private readonly byId: Map<string, MotionDef>;

  constructor(
    readonly layer: ParamLayer,
    motions: readonly MotionDef[],
  ) {
    this.byId = new Map(motions.map((m) => [m.id, m]));
  }

  get active(): string | null {
    return this.current?.id ?? null;
  }

  /** Playback time of the current motion, in seconds. */
  get time(): number {
    return this.t;
  }

  play(id: string): boolean {
    const m = this.byId.get(id);
    if (!m) return false;
    this.stop();
    this.current = m;
    this.t = 0;
    return true;
  }

  stop(): void {
    this.layer.releaseAll();
    this.ikWeights.clear();
    this.current = null;
  }

  update(dt: number): void {
    const m = this.current;
    if (!m) return;
    this.t += dt;
    if (this.t >= m.duration) {
      if (!m.loop) {
        this.stop();
        return;
      }
      this.t %= m.duration;
    }
    for (const param in m.tracks) this.layer.set(param, curveAt(m.tracks[param], this.t), 1);
    if (m.ik) for (const chain in m.ik) this.ikWeights.set(chain, curveAt(m.ik[chain], this.t));
  }
}
