// Screenshot page for the built-in characters: loads a package and poses it through the stage's rig,
// mixer, animators, hand controller and desk props (see character-puppet.ts), then renders one frame.
import { Application } from "pixi.js";
import { loadPackage, resolvePalette } from "../../src/stage";
import { limitBatchTextures } from "../../src/stage/rig/batch-textures";
import { DeskProps } from "../../src/stage/desk/desk-props";
import { HandController } from "../../src/stage/desk/hand-controller";
import { RigView } from "../../src/stage/rig/rig-view";
import { Puppet } from "./character-puppet";

export interface Pose {
  slots?: Record<string, string>;
  expression?: string;
  motion?: string;
  /** Seconds into the motion. */
  motionAt?: number;
  /** Seconds of idle life before the picture. */
  idle?: number;
  /** Keys held down; absent: left hand home, right hand on the mouse. */
  keys?: string[];
  /** Gamepad buttons held: both hands on the gamepad. */
  pad?: string[];
  /** Leave the desk props out (the bare rig). */
  bare?: boolean;
}

interface CharacterShots {
  render(url: string, size: number, pose: Pose): Promise<void>;
  /** How many textures one draw may use (after the first render). */
  batchTextures(): number;
  /** How many texture sources the shown parts use. */
  partSources(): number;
}
declare global {
  interface Window {
    characterShots: CharacterShots;
  }
}

let app: Application | null = null;
let view: RigView | null = null;
// "?batch=one": one texture per draw, as the avatar window draws.
const query = new URLSearchParams(location.search);
if (query.get("batch") === "one") limitBatchTextures();
// "?atlas=none": every part on a texture of its own.
const atlas = query.get("atlas") !== "none";

window.characterShots = {
  async render(url, size, pose) {
    const pkg = loadPackage(new Uint8Array(await (await fetch(url)).arrayBuffer()));
    const doc = pkg.rig;
    const puppet = new Puppet(doc);
    const hands = new HandController(doc.scene, { flipRows: true });
    for (const [slot, variant] of Object.entries(pose.slots ?? {})) puppet.rig.setSlot(slot, variant);
    for (const code of pose.keys ?? []) hands.keyDown(code);
    for (const name of pose.pad ?? []) hands.gamepadButton(name, true);
    let out = hands.update(0);
    const run = (seconds: number) => {
      for (let i = 0; i < Math.round(seconds * 60); i++) {
        out = hands.update(1 / 60);
        puppet.hands = { L: [out.left.x, out.left.y], R: [out.right.x, out.right.y] };
        puppet.step(1 / 60);
      }
    };
    // Start between blinks so a still picture shows open eyes unless asked otherwise.
    run(pose.idle ?? 0.5);
    if (pose.expression) {
      puppet.expressions.set(pose.expression);
      run(0.6);
    }
    if (pose.motion) {
      puppet.motions.play(pose.motion);
      run(pose.motionAt ?? 0.5);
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
    view = new RigView(puppet.rig, { atlas });
    view.container.scale.set(size / doc.canvas.width);
    if (!pose.bare) {
      const props = new DeskProps(doc.scene, { base: colours.propBase, key: colours.propKey, accent: colours.propAccent });
      view.container.addChild(props.keyboard, props.mouse, props.gamepad);
      props.update(out, { keyboard: true, mouse: true, flipRows: true });
    }
    app.stage.addChild(view.container);
    const failures = await view.rasterizeAll(pkg, size / doc.canvas.width, colours);
    if (failures.length) throw new Error(failures.map((e) => e.message).join("; "));
    view.sync();
    app.render();
  },
  batchTextures: () => app?.renderer.limits.maxBatchableTextures ?? 0,
  partSources: () => new Set(view?.meshes.filter((m) => m.visible).map((m) => m.texture.source)).size,
};
document.documentElement.dataset.ready = "1";
