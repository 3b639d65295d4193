// What the 2D and the 3D character share: the layered mixer with its animators, the input bounce,
// eyes following the mouse, the silence release of face and voice tracking, the hand controller's
// input and the expression, motion and parameter commands.
import { ExpressionPlayer, IdleAnimator, MotionPlayer, type ExpressionDef, type MotionDef } from "../stage/mixer/animators";
import type { Config } from "../bridge";
import type { HandController, Privacy } from "../stage/desk/hand-controller";
import { damp } from "../common/math";
import { ParamMixer, createAvatarLayers, type AvatarLayerName, type ParamLayer } from "../stage/mixer/mixer";
import type { CharacterCommand, InputEvent, TrackingFrame } from "./types";

const STALE_TRACKING = 1;
const MAX_BOUNCE = 0.12;

/** What the hand controller takes from the settings. */
export function handSettings(settings: Config): { privacy: Privacy; flipRows: boolean } {
  return { privacy: settings.privacy, flipRows: settings.keyboardFacing === "character" };
}

export class CharacterDriver {
  readonly mixer = new ParamMixer();
  readonly layers: Record<AvatarLayerName, ParamLayer>;
  readonly idle: IdleAnimator;
  readonly expressions: ExpressionPlayer;
  readonly motions: MotionPlayer;
  clock = 0;
  bounce = 0;
  lookU = 0.5;
  lookV = 0.5;
  private readonly lastFrame = { face: -Infinity, voice: -Infinity };

  constructor(
    readonly hands: HandController,
    expressions: readonly ExpressionDef[],
    motions: readonly MotionDef[],
  ) {
    this.layers = createAvatarLayers(this.mixer);
    this.idle = new IdleAnimator(this.layers.idle, 1);
    this.expressions = new ExpressionPlayer(this.layers.expression, expressions);
    this.motions = new MotionPlayer(this.layers.motion, motions);
  }

  /** Adopts new settings: the hand controller's privacy and row flip follow at once. */
  configure(settings: Config): void {
    Object.assign(this.hands, handSettings(settings));
  }

  /** The frame's work before the layers are mixed. */
  advance(dt: number, eyesFollowMouse: boolean): void {
    this.clock += dt;
    for (const source of ["face", "voice"] as const) {
      const layer = this.layers[source];
      if (this.clock - this.lastFrame[source] > STALE_TRACKING && layer.entries.size > 0) layer.releaseAll();
    }
    this.idle.update(dt);
    this.expressions.update(dt);
    this.motions.update(dt);
    this.bounce = damp(this.bounce, 0, 0.07, dt);
    this.layers.react.set("bodyBounce", this.bounce);
    const input = this.layers.input;
    if (eyesFollowMouse) {
      input.set("eyeX", (this.lookU - 0.5) * 1.7, 1);
      input.set("eyeY", (this.lookV - 0.5) * 1.4, 1);
      input.set("headYaw", (this.lookU - 0.5) * 0.7, 0.6);
      input.set("headPitch", (this.lookV - 0.5) * 0.5, 0.6);
    } else {
      input.releaseAll();
    }
  }

  /** The IK weight factor the running motion puts on a hand chain (1 when it names none). */
  ikWeight(chain: string): number {
    return this.motions.ikWeights.get(chain) ?? 1;
  }

  input(event: InputEvent): void {
    const hc = this.hands;
    switch (event.t) {
      case "k":
        if (event.down) {
          hc.keyDown(event.code);
          this.bounce = Math.min(this.bounce + 0.05, MAX_BOUNCE);
        } else {
          hc.keyUp(event.code);
        }
        break;
      case "m":
        hc.mouseMove(event.u, event.v, event.dx ?? 0, event.dy ?? 0);
        if (Number.isFinite(event.u) && Number.isFinite(event.v)) {
          this.lookU = event.u;
          this.lookV = event.v;
        }
        break;
      case "b":
        hc.mouseButton(event.button, event.down);
        if (event.down) this.bounce = Math.min(this.bounce + 0.04, MAX_BOUNCE);
        break;
      case "ga":
        hc.gamepadAxes(event.lx, event.ly, event.rx, event.ry);
        break;
      case "gb":
        hc.gamepadButton(event.name, event.down);
        if (event.down) this.bounce = Math.min(this.bounce + 0.04, MAX_BOUNCE);
        break;
      case "reset":
        hc.releaseAll();
        break;
    }
  }

  /** Face and voice frames; other sources are the character's own business. */
  track(frame: TrackingFrame): void {
    if (frame.source !== "face" && frame.source !== "voice") return;
    this.lastFrame[frame.source] = this.clock;
    const layer = this.layers[frame.source];
    if (!frame.active) {
      layer.releaseAll();
      return;
    }
    const params = frame.params ?? {};
    for (const id of layer.entries.keys()) if (!Object.hasOwn(params, id)) layer.release(id);
    for (const [id, value] of Object.entries(params)) if (typeof value === "number") layer.set(id, value, 1);
  }

  /**
   * The "expression", "motion" and "param" commands: an error text or null; undefined for the
   * types the character handles itself.
   */
  command(cmd: CharacterCommand, hasParam: (id: string) => boolean): string | null | undefined {
    switch (cmd.type) {
      case "expression": {
        const id = cmd.id === null || cmd.id === undefined ? null : String(cmd.id);
        const seconds = typeof cmd.seconds === "number" ? cmd.seconds : undefined;
        return this.expressions.set(id, seconds) ? null : `Unknown expression "${id}".`;
      }
      case "motion":
        return this.motions.play(String(cmd.id)) ? null : `Unknown motion "${String(cmd.id)}".`;
      case "param": {
        const id = String(cmd.id);
        if (!hasParam(id)) return `Unknown parameter "${id}".`;
        if (cmd.value === null) this.layers.manual.release(id);
        else if (typeof cmd.value === "number" && Number.isFinite(cmd.value)) this.layers.manual.set(id, cmd.value, 1);
        return null;
      }
      default:
        return undefined;
    }
  }
}
