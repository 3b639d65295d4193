// Turns keyboard, mouse and gamepad input into two hand targets per frame. The privacy modes
// decide how much of the typing the hands give away: the exact keys, only the hand's half of
// the keyboard, or nothing but a dip at the home position. Keys whose name the capture withheld
// (typed while another program held the keyboard: a screen locker, a password prompt) always show
// as in hidden mode, on alternate hands.
import { clamp, damp } from "../../common/math";
import { KeyboardLayout, quadPoint, type KeyRecord, type Point, type Quad, type Side } from "./keyboard-layout";

export type Privacy = "exact" | "zone" | "hidden";

/** The code of a key event whose key the capture does not name. */
export const WITHHELD_KEY = "";
export type Device = "desk" | "gamepad";
export type MouseButtonName = "left" | "right" | "middle";

/** The desk part of a rig's scene, in the caller's 2D coordinates. */
export interface DeskScene {
  readonly keyboard?: { readonly quad: Quad; readonly z: number };
  readonly mouse?: { readonly quad: Quad; readonly z: number };
  readonly gamepad?: { readonly center: Point; readonly width: number; readonly z: number };
  readonly hands: {
    readonly left: { readonly rest: Point };
    readonly right: { readonly rest: Point };
    readonly keyOffset?: Point;
    readonly mouseOffset?: Point;
  };
}

export interface HandControllerOptions {
  privacy?: Privacy;
  flipRows?: boolean;
  /** How far an idle hand hovers above its target, in scene units. */
  lift?: number;
  /** How long a hand stays on its last key after the key is let go, in seconds. */
  linger?: number;
  random?: () => number;
}

export interface HandTarget {
  x: number;
  y: number;
  weight: number;
  down: boolean;
}

export interface PadState {
  lx: number;
  ly: number;
  rx: number;
  ry: number;
  readonly buttons: Set<string>;
}

export interface HandsOutput {
  readonly left: HandTarget;
  readonly right: HandTarget;
  device: Device;
  readonly pressedKeys: ReadonlySet<string>;
  readonly mouse: { x: number; y: number; left: boolean; right: boolean; middle: boolean };
  readonly gamepad: Readonly<PadState>;
}

interface HandState {
  x: number;
  y: number;
  press: number;
  readonly held: string[];
  /** The key the hand shows; null after a withheld key, which shows none. */
  lastKey: KeyRecord | null;
  lastKeyT: number | null;
  tapT: number | null;
}

const TAP_SECONDS = 0.07;
const STICK_SWITCH = 0.3;
const RELATIVE_SCALE = 1 / 900;
const ABSOLUTE_EPSILON = 0.0001;

export class HandController {
  privacy: Privacy;
  flipRows: boolean;
  private readonly lift: number;
  private readonly linger: number;
  private readonly random: () => number;

  private t = 0;
  private readonly hands: Record<Side, HandState>;
  private readonly pressed = new Set<string>();
  private readonly owners = new Map<string, { side: Side; shown: KeyRecord | null }>();
  /** Stand-in codes of the withheld keys held, in press order (their releases name no key either). */
  private readonly withheld: string[] = [];
  private withheldCount = 0;
  private readonly buttons = { left: false, right: false, middle: false };
  private mouseU = 0.5;
  private mouseV = 0.5;
  private absU: number | null = null;
  private absV: number | null = null;
  private relative = false;
  private mouseX: number;
  private mouseY: number;
  private lastMouseT: number | null = null;
  private lastRightKeyT: number | null = null;
  private device: Device = "desk";
  private readonly pad: PadState = { lx: 0, ly: 0, rx: 0, ry: 0, buttons: new Set() };
  private readonly out: HandsOutput;
  private readonly scratch: [number, number] = [0, 0];

  constructor(
    private readonly scene: DeskScene,
    options: HandControllerOptions = {},
  ) {
    this.privacy = options.privacy ?? "exact";
    this.flipRows = options.flipRows ?? false;
    this.lift = options.lift ?? 9;
    this.linger = options.linger ?? 1.2;
    this.random = options.random ?? Math.random;
    const [mx, my] = this.mousePoint();
    this.mouseX = mx;
    this.mouseY = my;
    const hand = (side: Side): HandState => {
      const [x, y] = this.homePoint(side, [0, 0]);
      return { x, y, press: 0, held: [], lastKey: null, lastKeyT: null, tapT: null };
    };
    this.hands = { left: hand("left"), right: hand("right") };
    this.out = {
      left: { x: this.hands.left.x, y: this.hands.left.y - this.lift, weight: 1, down: false },
      right: { x: this.hands.right.x, y: this.hands.right.y - this.lift, weight: 1, down: false },
      device: "desk",
      pressedKeys: this.pressed,
      mouse: { x: mx, y: my, left: false, right: false, middle: false },
      gamepad: this.pad,
    };
  }

  keyDown(code: string): void {
    if (this.owners.has(code)) return; // key repeat
    const key = code === WITHHELD_KEY ? null : KeyboardLayout.lookup(code);
    if (key === undefined) return;
    this.device = "desk";
    let side: Side = key ? key.side : this.withheldCount % 2 === 0 ? "left" : "right";
    if (!key) code = `withheld ${++this.withheldCount}`;
    // The right hand is busy dragging the mouse, so the left one reaches over.
    if (side === "right" && this.scene.mouse && (this.buttons.left || this.buttons.right)) side = "left";
    let shown = key;
    if (key && this.privacy !== "exact") {
      const pool = KeyboardLayout.decoys[side];
      shown = pool[Math.min(pool.length - 1, Math.floor(this.random() * pool.length))];
    }
    this.owners.set(code, { side, shown });
    if (!key) this.withheld.push(code);
    const hand = this.hands[side];
    hand.held.push(code);
    hand.lastKey = shown;
    hand.lastKeyT = hand.tapT = this.t;
    if (side === "right") this.lastRightKeyT = this.t;
    if (key && this.privacy === "exact") this.pressed.add(code);
  }

  keyUp(code: string): void {
    if (code === WITHHELD_KEY) {
      const first = this.withheld.shift();
      if (first === undefined) return;
      code = first;
    }
    const owner = this.owners.get(code);
    if (!owner) return;
    this.owners.delete(code);
    this.pressed.delete(code);
    const hand = this.hands[owner.side];
    const at = hand.held.indexOf(code);
    if (at >= 0) hand.held.splice(at, 1);
    hand.lastKeyT = this.t;
    if (hand.held.length > 0) {
      const last = this.owners.get(hand.held[hand.held.length - 1]);
      if (last) hand.lastKey = last.shown;
    }
  }

  mouseMove(u: number, v: number, dx = 0, dy = 0): void {
    if (!Number.isFinite(u) || !Number.isFinite(v) || !Number.isFinite(dx) || !Number.isFinite(dy)) return;
    const first = this.absU === null || this.absV === null;
    const moved = first || Math.abs(u - (this.absU as number)) > ABSOLUTE_EPSILON || Math.abs(v - (this.absV as number)) > ABSOLUTE_EPSILON;
    if (moved) {
      this.absU = u;
      this.absV = v;
      this.mouseU = clamp(u, 0, 1);
      this.mouseV = clamp(v, 0, 1);
      this.relative = false;
      if (first) return;
    } else if (dx !== 0 || dy !== 0) {
      // The pointer is pinned (a game holds it) while the device moves.
      this.relative = true;
      this.mouseU = clamp(this.mouseU + dx * RELATIVE_SCALE, 0, 1);
      this.mouseV = clamp(this.mouseV + dy * RELATIVE_SCALE, 0, 1);
    } else {
      return;
    }
    this.lastMouseT = this.t;
  }

  mouseButton(name: MouseButtonName, down: boolean): void {
    if (name !== "left" && name !== "right" && name !== "middle") return;
    this.buttons[name] = down;
    this.lastMouseT = this.t;
    this.device = "desk";
  }

  gamepadAxes(lx: number, ly: number, rx: number, ry: number): void {
    if (![lx, ly, rx, ry].every(Number.isFinite)) return;
    const pad = this.pad;
    pad.lx = clamp(lx, -1, 1);
    pad.ly = clamp(ly, -1, 1);
    pad.rx = clamp(rx, -1, 1);
    pad.ry = clamp(ry, -1, 1);
    if (this.scene.gamepad && (Math.hypot(lx, ly) > STICK_SWITCH || Math.hypot(rx, ry) > STICK_SWITCH)) this.device = "gamepad";
  }

  gamepadButton(name: string, down: boolean): void {
    if (down) this.pad.buttons.add(name);
    else this.pad.buttons.delete(name);
    if (this.scene.gamepad) this.device = "gamepad";
  }

  /** Forgets every held key, button and stick deflection; the device stays as it was. */
  releaseAll(): void {
    this.owners.clear();
    this.withheld.length = 0;
    this.pressed.clear();
    this.hands.left.held.length = 0;
    this.hands.right.held.length = 0;
    this.buttons.left = this.buttons.right = this.buttons.middle = false;
    const pad = this.pad;
    pad.lx = pad.ly = pad.rx = pad.ry = 0;
    pad.buttons.clear();
  }

  update(dt: number): HandsOutput {
    const t = (this.t += dt);
    if (this.relative) {
      this.mouseU = damp(this.mouseU, 0.5, 0.6, dt);
      this.mouseV = damp(this.mouseV, 0.5, 0.6, dt);
    }
    const point = this.mousePoint(this.scratch);
    this.mouseX = damp(this.mouseX, point[0], 0.025, dt);
    this.mouseY = damp(this.mouseY, point[1], 0.025, dt);
    const gamepad = this.device === "gamepad" ? this.scene.gamepad : undefined;

    for (const side of SIDES) {
      const hand = this.hands[side];
      const target = this.scratch;
      let down: boolean;
      if (gamepad) {
        const sx = side === "left" ? this.pad.lx : this.pad.rx;
        const sy = side === "left" ? this.pad.ly : this.pad.ry;
        const w = gamepad.width;
        target[0] = gamepad.center[0] + (side === "left" ? -0.3 : 0.3) * w + sx * 0.03 * w;
        target[1] = gamepad.center[1] + sy * 0.03 * w;
        down = this.pad.buttons.size > 0;
      } else if (side === "right" && this.rightOnMouse()) {
        const offset = this.scene.hands.mouseOffset;
        target[0] = this.mouseX + (offset ? offset[0] : 0);
        target[1] = this.mouseY + (offset ? offset[1] : 0);
        down = this.buttons.left || this.buttons.right || this.buttons.middle;
      } else {
        const lingering = hand.held.length > 0 || (hand.lastKeyT !== null && t - hand.lastKeyT < this.linger);
        if (this.privacy === "hidden" || !lingering || hand.lastKey === null) this.homePoint(side, target);
        else this.keyPoint(hand.lastKey, target);
        down = hand.held.length > 0 || (hand.tapT !== null && t - hand.tapT < TAP_SECONDS);
      }
      hand.press = damp(hand.press, down ? 1 : 0, 0.018, dt);
      hand.x = damp(hand.x, target[0], 0.03, dt);
      hand.y = damp(hand.y, target[1], 0.03, dt);
      const o = this.out[side];
      o.x = hand.x;
      o.y = hand.y - this.lift * (1 - hand.press);
      o.down = down;
    }

    this.out.device = gamepad ? "gamepad" : "desk";
    const m = this.out.mouse;
    m.x = this.mouseX;
    m.y = this.mouseY;
    m.left = this.buttons.left;
    m.right = this.buttons.right;
    m.middle = this.buttons.middle;
    return this.out;
  }

  /**
   * The right hand is on the mouse unless it holds a key or pressed one within the linger time
   * after the last mouse activity.
   */
  private rightOnMouse(): boolean {
    if (!this.scene.mouse || this.hands.right.held.length > 0) return false;
    const k = this.lastRightKeyT;
    if (k === null) return true;
    const recentKey = this.t - k < this.linger;
    const afterMouse = this.lastMouseT === null || k >= this.lastMouseT;
    return !(recentKey && afterMouse);
  }

  private mousePoint(out: [number, number] = [0, 0]): [number, number] {
    const mouse = this.scene.mouse;
    if (mouse) return quadPoint(mouse.quad, 0.2 + 0.6 * this.mouseU, 0.25 + 0.5 * this.mouseV, out);
    const rest = this.scene.hands.right.rest;
    out[0] = rest[0];
    out[1] = rest[1];
    return out;
  }

  private homePoint(side: Side, out: [number, number]): [number, number] {
    const hands = this.scene.hands;
    if (side === "right" && this.scene.mouse) {
      this.mousePoint(out);
      if (hands.mouseOffset) {
        out[0] += hands.mouseOffset[0];
        out[1] += hands.mouseOffset[1];
      }
      return out;
    }
    if (this.scene.keyboard) return this.keyPoint(KeyboardLayout.home[side], out);
    out[0] = hands[side].rest[0];
    out[1] = hands[side].rest[1];
    return out;
  }

  /** Where a hand touches a key: the key's centre on the keyboard quad, rows mirrored under flipRows. */
  keyPoint(key: KeyRecord, out: [number, number] = [0, 0]): [number, number] {
    const keyboard = this.scene.keyboard;
    if (!keyboard) {
      const rest = this.scene.hands[key.side].rest;
      out[0] = rest[0];
      out[1] = rest[1];
      return out;
    }
    const n = key.v + key.h / 2;
    quadPoint(keyboard.quad, key.u + key.w / 2, this.flipRows ? 1 - n : n, out);
    const offset = this.scene.hands.keyOffset;
    if (offset) {
      out[0] += offset[0];
      out[1] += offset[1];
    }
    return out;
  }
}

const SIDES: readonly Side[] = ["left", "right"];
