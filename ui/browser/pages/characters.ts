// Screenshot page for the built-in characters: loads a package, poses it through the real rig,
// mixer and animators (see character-puppet.ts), draws a simple desk keyboard and mouse, and renders.
import { Application, Container, Graphics } from "pixi.js";
import { loadPackage, resolvePalette } from "../../src/stage";
import { RigView } from "../../src/stage/rig-view";
import type { RigDocument } from "../../src/stage/schema";
import { Puppet, keyPoint, quadPoint } from "./character-puppet";

export interface Pose {
  slots?: Record<string, string>;
  expression?: string;
  motion?: string;
  /** Seconds into the motion. */
  motionAt?: number;
  /** Seconds of idle life before the picture. */
  idle?: number;
  /** Keys held by the left and right hand; absent: left hand home, right hand on the mouse. */
  keys?: [string, string];
  /** Leave the desk props out (the bare rig). */
  bare?: boolean;
}

interface CharacterShots {
  render(url: string, size: number, pose: Pose): Promise<void>;
}
declare global {
  interface Window {
    characterShots: CharacterShots;
  }
}

// Key rows as [code-less width...] just for drawing: the main block's rows and the navigation cluster.
const ROWS: number[][] = [
  [1, -1, 1, 1, 1, 1, -0.5, 1, 1, 1, 1, -0.5, 1, 1, 1, 1],
  [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2],
  [1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.5],
  [1.75, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.25],
  [2.25, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.75],
  [1.25, 1.25, 1.25, 6.25, 1.25, 1.25, 1.25, 1.25],
];
const NAV: (0 | 1)[][] = [[1, 1, 1], [1, 1, 1], [1, 1, 1], [0, 0, 0], [0, 1, 0], [1, 1, 1]];
const KEY_LEFT: Record<string, [number, number]> = { KeyD: [3.75, 3], KeyF: [4.75, 3], KeyJ: [7.75, 3], KeyK: [8.75, 3] };

const hex = (c: string) => parseInt(c.slice(1), 16);

function grow(q: RigDocument["scene"]["keyboard"] extends infer K ? (K extends { quad: infer Q } ? Q : never) : never, d: number) {
  const cx = q.reduce((s, p) => s + p[0], 0) / 4;
  const cy = q.reduce((s, p) => s + p[1], 0) / 4;
  return q.flatMap(([x, y]) => {
    const len = Math.hypot(x - cx, y - cy) || 1;
    return [x + ((x - cx) / len) * d, y + ((y - cy) / len) * d];
  });
}

function drawProps(scene: RigDocument["scene"], colours: Record<string, string>, pressed: string[], mouse: [number, number]) {
  const base = hex(colours.propBase ?? "#3d4257");
  const key = hex(colours.propKey ?? "#f4f1ea");
  const accent = hex(colours.propAccent ?? "#ff7a59");
  const board = new Container();
  board.zIndex = scene.keyboard!.z;
  const q = scene.keyboard!.quad;
  const g = new Graphics();
  g.poly(grow(q, 12).map((v, i) => (i % 2 ? v + 7 : v))).fill({ color: 0, alpha: 0.22 });
  g.poly(grow(q, 12)).fill(base);
  const down = new Set(pressed.map((c) => KEY_LEFT[c]?.join(",")));
  const keyPoly = (x: number, row: number, w: number) => {
    const u = (x + 0.06) / 18.35;
    const ww = (w - 0.12) / 18.35;
    const hh = 0.88 / 6;
    const v = 1 - (row + 0.06) / 6 - hh; // rows face the character
    const pts = [quadPoint(q, u, v), quadPoint(q, u + ww, v), quadPoint(q, u + ww, v + hh), quadPoint(q, u, v + hh)];
    const isDown = down.has(`${x},${row}`);
    const shift = isDown ? 2 : 0;
    if (!isDown) g.poly(pts.flatMap(([px, py]) => [px, py + 3])).fill({ color: 0, alpha: 0.3 });
    g.poly(pts.flatMap(([px, py]) => [px, py + shift])).fill(isDown ? accent : key);
  };
  ROWS.forEach((row, r) => {
    let x = 0;
    for (const w of row) {
      if (w > 0) keyPoly(x, r, w);
      x += Math.abs(w);
    }
  });
  NAV.forEach((row, r) => row.forEach((k, c) => k && keyPoly(15.35 + c, r, 1)));
  board.addChild(g);

  const pad = new Container();
  pad.zIndex = scene.mouse!.z;
  const m = new Graphics();
  m.poly(grow(scene.mouse!.quad, 6)).fill({ color: base, alpha: 0.28 });
  const body = new Graphics();
  body.ellipse(0, 8, 31, 40).fill({ color: 0, alpha: 0.22 });
  body.roundRect(-28, -38, 56, 76, 27).fill(key).stroke({ color: base, width: 4 });
  body.roundRect(-26, 2, 25, 34, 13).fill(key);
  body.roundRect(1, 2, 25, 34, 13).fill(key);
  body.moveTo(0, 2).lineTo(0, 36).stroke({ color: base, width: 3 });
  body.roundRect(-4, 10, 8, 16, 4).fill(base);
  body.position.set(mouse[0], mouse[1]);
  pad.addChild(m, body);
  return [board, pad];
}

let app: Application | null = null;
let view: RigView | null = null;

window.characterShots = {
  async render(url, size, pose) {
    const pkg = loadPackage(new Uint8Array(await (await fetch(url)).arrayBuffer()));
    const doc = pkg.rig;
    const puppet = new Puppet(doc);
    for (const [slot, variant] of Object.entries(pose.slots ?? {})) puppet.rig.setSlot(slot, variant);
    if (pose.keys) puppet.hands = { L: keyPoint(doc.scene, pose.keys[0], true), R: keyPoint(doc.scene, pose.keys[1], true) };
    // Start between blinks so a still picture shows open eyes unless asked otherwise.
    puppet.run(pose.idle ?? 0.5);
    if (pose.expression) {
      puppet.expressions.set(pose.expression);
      puppet.run(0.6);
    }
    if (pose.motion) {
      puppet.motions.play(pose.motion);
      puppet.run(pose.motionAt ?? 0.5);
    }

    if (!app || app.screen.width !== size) {
      app?.destroy(true, { children: true });
      app = new Application();
      await app.init({ width: size, height: size, backgroundAlpha: 0, preference: "webgl", antialias: true, resolution: 1, autoStart: false });
      document.body.replaceChildren(app.canvas);
    }
    view?.destroy(); // also takes the previous picture's props
    app.stage.removeChildren();
    const colours = resolvePalette(doc, {});
    view = new RigView(puppet.rig);
    view.container.scale.set(size / doc.canvas.width);
    if (!pose.bare) {
      const mouse = quadPoint(doc.scene.mouse!.quad, 0.5, 0.5);
      view.container.addChild(...drawProps(doc.scene, colours, pose.keys ?? [], mouse));
    }
    app.stage.addChild(view.container);
    const failures = await view.rasterizeAll(pkg, size / doc.canvas.width, colours);
    if (failures.length) throw new Error(failures.map((e) => e.message).join("; "));
    view.sync();
    app.render();
  },
};
document.documentElement.dataset.ready = "1";
