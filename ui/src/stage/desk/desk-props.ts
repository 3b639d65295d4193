// The 2D desk: keyboard (pressed keys highlighted), mouse and gamepad, drawn with PixiJS graphics.
// Each layer is redrawn only when what it shows changes; per frame only the mouse moves and the
// sticks are drawn again.
import "pixi.js/unsafe-eval"; // the pages' content-security policy forbids eval
import { Container, Graphics } from "pixi.js";
import type { DeskScene, HandsOutput } from "./hand-controller";
import { KeyboardLayout, highlightedKeys, quadPoint, type KeyRecord, type Quad } from "./keyboard-layout";

export interface DeskColours {
  base: string;
  key: string;
  accent: string;
}

export interface DeskShow {
  keyboard: boolean;
  mouse: boolean;
  flipRows: boolean;
}

const SHADOW = 0x000000;
const PAD_BUTTONS = ["south", "east", "west", "north", "dpad_up", "dpad_down", "dpad_left", "dpad_right", "select", "start", "l1", "r1"] as const;

/** The quad with every corner moved d units away from the corners' average. */
export function growQuad(quad: Quad, d: number): number[] {
  const cx = (quad[0][0] + quad[1][0] + quad[2][0] + quad[3][0]) / 4;
  const cy = (quad[0][1] + quad[1][1] + quad[2][1] + quad[3][1]) / 4;
  const out: number[] = [];
  for (const [x, y] of quad) {
    const len = Math.hypot(x - cx, y - cy);
    out.push(len === 0 ? x : x + ((x - cx) / len) * d, len === 0 ? y : y + ((y - cy) / len) * d);
  }
  return out;
}

/** A key's corners on the keyboard quad, rows mirrored under flipRows. */
function keyPolygon(quad: Quad, key: KeyRecord, flipRows: boolean): number[] {
  const v = flipRows ? 1 - key.v - key.h : key.v;
  const corners: number[] = [];
  const p: [number, number] = [0, 0];
  for (const [cu, cv] of [
    [key.u, v],
    [key.u + key.w, v],
    [key.u + key.w, v + key.h],
    [key.u, v + key.h],
  ]) {
    quadPoint(quad, cu, cv, p);
    corners.push(p[0], p[1]);
  }
  return corners;
}

const rowOf = (key: KeyRecord) => Math.round(key.v * KeyboardLayout.rows - 0.06);

/** Per key, the keys of the next map row that share some of its width (a shadow falls on them). */
const NEXT_ROW: readonly number[][] = KeyboardLayout.keys.map((key) =>
  KeyboardLayout.keys.flatMap((other, j) => (rowOf(other) === rowOf(key) + 1 && other.u < key.u + key.w && key.u < other.u + other.w ? [j] : [])),
);
const PREVIOUS_ROW: readonly number[][] = KeyboardLayout.keys.map((_, i) =>
  NEXT_ROW.flatMap((below, j) => (below.includes(i) ? [j] : [])),
);

/** The keys drawn just below a key on screen: the next row, or the previous one when rows are mirrored. */
function rowBelow(index: number, flipRows: boolean): readonly number[] {
  return flipRows ? PREVIOUS_ROW[index] : NEXT_ROW[index];
}

function shifted(points: number[], dy: number): number[] {
  return points.map((p, i) => (i % 2 === 1 ? p + dy : p));
}

export class DeskProps {
  readonly keyboard = new Container();
  readonly mouse = new Container();
  readonly gamepad = new Container();
  /** What the key layer last showed: facing, "|", the sorted pressed codes. */
  keyState: string | null = null;
  /** How often the key layer was drawn; lets callers check it is not drawn every frame. */
  keyDraws = 0;

  private colours: DeskColours;
  private keyLayer = new Graphics();
  private pressedLayer = new Graphics();
  private restingFacing: boolean | null = null;
  private keyPolygons: number[][] = [];
  private mouseBody = new Graphics();
  private mouseState: string | null = null;
  private padBody = new Graphics();
  private padSticks = new Graphics();
  private padState: string | null = null;

  constructor(
    private readonly scene: DeskScene,
    colours: DeskColours,
  ) {
    this.colours = { ...colours };
    if (scene.keyboard) this.keyboard.zIndex = scene.keyboard.z;
    if (scene.mouse) this.mouse.zIndex = scene.mouse.z;
    if (scene.gamepad) {
      this.gamepad.zIndex = scene.gamepad.z;
      this.gamepad.position.set(scene.gamepad.center[0], scene.gamepad.center[1]);
    }
    this.keyboard.visible = this.mouse.visible = this.gamepad.visible = false;
    this.build();
  }

  setColors(colours: DeskColours): void {
    this.colours = { ...colours };
    this.build();
  }

  update(hands: HandsOutput, show: DeskShow): void {
    const { keyboard, mouse, gamepad } = this.scene;
    this.keyboard.visible = show.keyboard && keyboard !== undefined;
    if (this.keyboard.visible) {
      let state = show.flipRows ? "true|" : "false|";
      if (hands.pressedKeys.size > 0) state += [...hands.pressedKeys].sort().join(",");
      if (state !== this.keyState) this.drawKeys(state, show.flipRows, hands.pressedKeys);
    }
    this.mouse.visible = show.mouse && mouse !== undefined;
    if (this.mouse.visible) {
      this.mouseBody.position.set(hands.mouse.x, hands.mouse.y);
      const m = hands.mouse;
      const state = `${+m.left}${+m.right}${+m.middle}`;
      if (state !== this.mouseState) this.drawMouse(state, m.left, m.right, m.middle);
    }
    this.gamepad.visible = hands.device === "gamepad" && gamepad !== undefined;
    if (this.gamepad.visible && gamepad) {
      const buttons = hands.gamepad.buttons;
      const state = buttons.size === 0 ? "" : [...buttons].sort().join(",");
      if (state !== this.padState) this.drawPad(state, gamepad.width, buttons);
      this.drawSticks(gamepad.width, hands);
    }
  }

  private build(): void {
    for (const c of [this.keyboard, this.mouse, this.gamepad]) {
      for (const child of c.removeChildren()) child.destroy();
    }
    this.keyState = this.mouseState = this.padState = null;
    this.restingFacing = null;
    const { keyboard, mouse, gamepad } = this.scene;
    const { base } = this.colours;
    if (keyboard) {
      const board = growQuad(keyboard.quad, 12);
      const under = new Graphics().poly(shifted(board, 7)).fill({ color: SHADOW, alpha: 0.22 }).poly(board).fill(base);
      this.keyLayer = new Graphics();
      this.pressedLayer = new Graphics();
      this.keyboard.addChild(under, this.keyLayer, this.pressedLayer);
    }
    if (mouse) {
      const pad = new Graphics().poly(growQuad(mouse.quad, 6)).fill({ color: base, alpha: 0.28 });
      this.mouseBody = new Graphics();
      this.mouse.addChild(pad, this.mouseBody);
    }
    if (gamepad) {
      this.padBody = new Graphics();
      this.padSticks = new Graphics();
      this.gamepad.addChild(this.padBody, this.padSticks);
    }
  }

  /**
   * The keys are two layers: every key at rest, drawn when the facing or the colours change, and
   * above it the pressed keys. A pressed key's resting drawing and shadow are covered with the board
   * colour, the keys on the row below that the shadow reached are laid again, then the key is drawn
   * shifted in the accent colour; so a press redraws a few polygons instead of the whole board.
   */
  private drawKeys(state: string, flipRows: boolean, pressed: ReadonlySet<string>): void {
    const quad = this.scene.keyboard?.quad;
    if (!quad) return;
    this.keyState = state;
    this.keyDraws++;
    if (this.restingFacing !== flipRows) {
      this.restingFacing = flipRows;
      this.keyPolygons = KeyboardLayout.keys.map((key) => keyPolygon(quad, key, flipRows));
      const g = this.keyLayer.clear();
      for (const corners of this.keyPolygons) {
        g.poly(shifted(corners, 3)).fill({ color: SHADOW, alpha: 0.3 });
        g.poly(corners).fill(this.colours.key);
      }
    }
    const lit = highlightedKeys(pressed);
    const g = this.pressedLayer.clear();
    if (lit.size === 0) return;
    const indices: number[] = [];
    KeyboardLayout.keys.forEach((key, i) => lit.has(key.code) && indices.push(i));
    const relaid = new Set<number>();
    for (const i of indices) {
      const corners = this.keyPolygons[i];
      g.poly(corners).fill(this.colours.base).poly(shifted(corners, 3)).fill(this.colours.base);
      for (const j of rowBelow(i, flipRows)) if (!lit.has(KeyboardLayout.keys[j].code)) relaid.add(j);
    }
    for (const j of relaid) g.poly(this.keyPolygons[j]).fill(this.colours.key);
    for (const i of indices) g.poly(shifted(this.keyPolygons[i], 2)).fill(this.colours.accent);
  }

  private drawMouse(state: string, left: boolean, right: boolean, middle: boolean): void {
    this.mouseState = state;
    const { base, key, accent } = this.colours;
    this.mouseBody
      .clear()
      .ellipse(0, 8, 31, 40)
      .fill({ color: SHADOW, alpha: 0.22 })
      .roundRect(-28, -38, 56, 76, 27)
      .fill(key)
      .stroke({ width: 4, color: base })
      .roundRect(-26, 2, 25, 34, 13)
      .fill(left ? accent : key)
      .roundRect(1, 2, 25, 34, 13)
      .fill(right ? accent : key)
      .moveTo(0, 2)
      .lineTo(0, 36)
      .stroke({ width: 3, color: base })
      .roundRect(-4, 10, 8, 16, 4)
      .fill(middle ? accent : base);
  }

  private drawPad(state: string, W: number, held: ReadonlySet<string>): void {
    this.padState = state;
    const { base, key, accent } = this.colours;
    const H = 0.5 * W;
    const s = 0.045 * W;
    const c = 0.3 * W;
    const l = -0.08 * H;
    const dpad = -0.3 * W;
    const colour = (name: string) => (held.has(name) ? accent : base);
    const g = this.padBody
      .clear()
      .roundRect(-W / 2, -H / 2 + 6, W, H, 0.45 * H)
      .fill({ color: SHADOW, alpha: 0.22 })
      .roundRect(-W / 2, -H / 2, W, H, 0.45 * H)
      .fill(key)
      .stroke({ width: 5, color: base });
    const circles: Record<string, [number, number]> = {
      south: [c, l + 2.2 * s],
      east: [c + 2.2 * s, l],
      west: [c - 2.2 * s, l],
      north: [c, l - 2.2 * s],
    };
    const rects: Record<string, [number, number, number, number, number]> = {
      dpad_up: [dpad - 0.8 * s, l - 3 * s, 1.6 * s, 2.4 * s, 3],
      dpad_down: [dpad - 0.8 * s, l + 0.6 * s, 1.6 * s, 2.4 * s, 3],
      dpad_left: [dpad - 3 * s, l - 0.8 * s, 2.4 * s, 1.6 * s, 3],
      dpad_right: [dpad + 0.6 * s, l - 0.8 * s, 2.4 * s, 1.6 * s, 3],
      select: [-0.09 * W, l - 0.6 * s, 1.8 * s, 1.1 * s, 3],
      start: [0.09 * W - 1.8 * s, l - 0.6 * s, 1.8 * s, 1.1 * s, 3],
      l1: [-0.42 * W, -H / 2 - 7, 0.22 * W, 12, 6],
      r1: [0.2 * W, -H / 2 - 7, 0.22 * W, 12, 6],
    };
    for (const name of PAD_BUTTONS) {
      const circle = circles[name];
      if (circle) g.circle(circle[0], circle[1], s).fill(colour(name));
      const rect = rects[name];
      if (rect) g.roundRect(rect[0], rect[1], rect[2], rect[3], rect[4]).fill(colour(name));
    }
  }

  private drawSticks(W: number, hands: HandsOutput): void {
    const H = 0.5 * W;
    const k = 0.06 * W;
    const y = 0.2 * H;
    const pad = hands.gamepad;
    const g = this.padSticks.clear();
    const stick = (x: number, sx: number, sy: number, pressed: boolean) => {
      g.circle(x, y, 1.25 * k).fill({ color: SHADOW, alpha: 0.25 });
      g.circle(x + sx * 0.7 * k, y + sy * 0.7 * k, k).fill(pressed ? this.colours.accent : this.colours.base);
    };
    stick(-0.14 * W, pad.lx, pad.ly, pad.buttons.has("l3"));
    stick(0.14 * W, pad.rx, pad.ry, pad.buttons.has("r3"));
  }
}
