// One 2D character on the stage: the rig drawn by PixiJS meshes, moved by the layered mixer, its
// hands on the desk props, obeying character commands.
import type { Config } from "../bridge";
import { ExpressionPlayer, IdleAnimator, MotionPlayer } from "../stage/animators";
import { DeskProps, type DeskColours } from "../stage/desk-props";
import { HandController } from "../stage/hand-controller";
import { damp } from "../stage/math";
import { ParamMixer, createAvatarLayers, type AvatarLayerName, type ParamLayer } from "../stage/mixer";
import type { CharacterPackage } from "../stage/package";
import { rasterizeParts } from "../stage/rasterize";
import { Rig } from "../stage/rig";
import { RigView } from "../stage/rig-view";
import { resolvePalette } from "../stage/svg";
import { TextureRedraw } from "./texture-redraw";
import type { CharacterCommand, InputEvent, Look, StageAvatar, StateReport, TrackingFrame } from "./types";

const HEX = /^#[0-9a-fA-F]{6}$/;
const RASTER_TOLERANCE = 0.15;
const STALE_TRACKING = 1;
const WEBCAM_HAND_TTL = 0.4;
const MAX_BOUNCE = 0.12;

type Side = "left" | "right";

interface WebcamHand {
  u: number;
  v: number;
  blend: number;
  ttl: number;
}

/** The prop colours from a palette, with the desk's own defaults. */
export function propColours(colours: Readonly<Record<string, string>>): DeskColours {
  return {
    base: colours.propBase ?? "#3d4257",
    key: colours.propKey ?? "#f4f1ea",
    accent: colours.propAccent ?? "#ff7a59",
  };
}

export class Avatar2D implements StageAvatar {
  readonly kind = "2d";
  readonly id: string;
  readonly rig: Rig;
  readonly hands: HandController;
  readonly props: DeskProps;
  private readonly rigView: RigView;
  private readonly mixer = new ParamMixer();
  private readonly layers: Record<AvatarLayerName, ParamLayer>;
  private readonly idle: IdleAnimator;
  private readonly expressions: ExpressionPlayer;
  private readonly motions: MotionPlayer;
  private readonly colours: Record<string, string>;
  private readonly textures = new TextureRedraw((scale) => this.drawTextures(scale));
  private disposed = false;
  private bounce = 0;
  private lookU = 0.5;
  private lookV = 0.5;
  private clock = 0;
  private readonly lastFrame = { face: -Infinity, voice: -Infinity };
  private readonly webcam: Record<Side, WebcamHand> = {
    left: { u: 0, v: 0, blend: 0, ttl: 0 },
    right: { u: 0, v: 0, blend: 0, ttl: 0 },
  };

  constructor(
    private readonly pkg: CharacterPackage,
    private settings: Config,
    look: Look,
  ) {
    this.id = pkg.manifest.id;
    const doc = pkg.rig;
    this.rig = new Rig(doc);
    this.colours = resolvePalette(doc, look.colors);
    for (const [slot, variant] of Object.entries(look.slots)) this.rig.setSlot(slot, variant);
    this.layers = createAvatarLayers(this.mixer);
    this.idle = new IdleAnimator(this.layers.idle);
    this.expressions = new ExpressionPlayer(this.layers.expression, doc.expressions);
    this.motions = new MotionPlayer(this.layers.motion, doc.motions);
    this.hands = new HandController(doc.scene, {
      privacy: settings.privacy,
      flipRows: settings.keyboardFacing === "character",
    });
    this.props = new DeskProps(doc.scene, propColours(this.colours));
    this.rigView = new RigView(this.rig);
    this.view.addChild(this.props.keyboard, this.props.mouse, this.props.gamepad);
  }

  /** The container the window program adds to its stage: part meshes and desk props, sorted by z. */
  get view() {
    return this.rigView.container;
  }

  layout(width: number, height: number, resolution: number): void {
    const { width: cw, height: ch } = this.pkg.rig.canvas;
    const s = Math.min(width / cw, height / ch);
    const flip = this.settings.flip;
    this.view.scale.set(flip ? -s : s, s);
    this.view.position.set(flip ? width / 2 + (cw * s) / 2 : width / 2 - (cw * s) / 2, height - ch * s);
    const p = s * resolution;
    if (p > 0 && Math.abs(p - this.textures.scale) / p > RASTER_TOLERANCE) this.textures.setScale(p);
  }

  /** Draws every part at `scale` pixels per unit with the colours of this moment. */
  private async drawTextures(scale: number): Promise<void> {
    const drawn = await rasterizeParts(this.pkg, this.rig.parts, scale, { ...this.colours });
    if (this.disposed) return;
    drawn.forEach((result, i) => {
      if (result.status === "fulfilled") this.rigView.setTexture(i, result.value);
      else console.error(result.reason);
    });
  }

  update(dt: number): void {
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
    if (this.settings.eyesFollowMouse) {
      input.set("eyeX", (this.lookU - 0.5) * 1.7, 1);
      input.set("eyeY", (this.lookV - 0.5) * 1.4, 1);
      input.set("headYaw", (this.lookU - 0.5) * 0.7, 0.6);
      input.set("headPitch", (this.lookV - 0.5) * 0.5, 0.6);
    } else {
      input.releaseAll();
    }
    this.mixer.apply(this.rig, dt);

    const targets = this.hands.update(dt);
    const { width: cw, height: ch } = this.pkg.rig.canvas;
    const sceneHands = this.pkg.rig.scene.hands;
    for (const side of SIDES) {
      const cam = this.webcam[side];
      cam.ttl -= dt;
      cam.blend = damp(cam.blend, cam.ttl > 0 ? 1 : 0, 0.07, dt);
      const target = targets[side];
      let x = target.x;
      let y = target.y;
      if (cam.blend > 0.005) {
        x += ((0.06 + 0.88 * cam.u) * cw - x) * cam.blend;
        y += ((0.1 + 0.7 * cam.v) * ch - y) * cam.blend;
      }
      const chain = sceneHands[side].ik;
      this.rig.setIK(chain, x, y, target.weight * (this.motions.ikWeights.get(chain) ?? 1));
    }
    this.rig.update(dt);
    this.rigView.sync();
    this.props.update(targets, {
      keyboard: this.settings.showKeyboard,
      mouse: this.settings.showMouse,
      flipRows: this.settings.keyboardFacing === "character",
    });
  }

  render(): void {
    // The PixiJS application draws the stage.
  }

  setConfig(settings: Config): void {
    this.settings = settings;
    this.hands.privacy = settings.privacy;
    this.hands.flipRows = settings.keyboardFacing === "character";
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

  track(frame: TrackingFrame): void {
    if (frame.source === "hands") {
      for (const side of SIDES) {
        const hand = frame.active ? frame.hands?.[side] : undefined;
        const cam = this.webcam[side];
        if (hand && Number.isFinite(hand.u) && Number.isFinite(hand.v)) {
          cam.u = hand.u;
          cam.v = hand.v;
          cam.ttl = WEBCAM_HAND_TTL;
        } else {
          cam.ttl = 0;
        }
      }
      return;
    }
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

  command(cmd: CharacterCommand): string | null {
    const doc = this.pkg.rig;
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
        if (!this.rig.hasParam(id)) return `Unknown parameter "${id}".`;
        if (cmd.value === null) this.layers.manual.release(id);
        else if (typeof cmd.value === "number" && Number.isFinite(cmd.value)) this.layers.manual.set(id, cmd.value, 1);
        return null;
      }
      case "slot": {
        const slot = String(cmd.slot);
        const variant = String(cmd.variant);
        return this.rig.setSlot(slot, variant) ? null : `Unknown slot or variant "${slot}/${variant}".`;
      }
      case "color": {
        const key = String(cmd.key);
        if (!Object.hasOwn(doc.palette, key)) return `Unknown colour "${key}".`;
        const value = cmd.value;
        if (value !== null && !(typeof value === "string" && HEX.test(value))) return "Colours must look like #rrggbb.";
        this.colours[key] = value === null ? doc.palette[key].default : value;
        this.props.setColors(propColours(this.colours));
        this.textures.coloursChanged();
        return null;
      }
      default:
        return null;
    }
  }

  look(): Look {
    const doc = this.pkg.rig;
    const colors: Record<string, string> = {};
    for (const [key, entry] of Object.entries(doc.palette)) {
      const value = this.colours[key];
      if (value !== undefined && value.toLowerCase() !== entry.default.toLowerCase()) colors[key] = value;
    }
    const slots: Record<string, string> = {};
    for (const slot of doc.slots) {
      const worn = this.rig.getSlot(slot.id);
      if (worn !== undefined && worn !== slot.default) slots[slot.id] = worn;
    }
    return { colors, slots };
  }

  state(): StateReport {
    const doc = this.pkg.rig;
    const m = this.pkg.manifest;
    return {
      character: { id: m.id, name: m.name, author: m.author, version: m.version },
      params: doc.params.map((p) => {
        const out: StateReport["params"][number] = { id: p.id, min: p.min, max: p.max, default: p.default };
        if (p.group !== undefined) out.group = p.group;
        return out;
      }),
      palette: Object.entries(doc.palette).map(([key, entry]) => ({
        key,
        label: entry.label,
        value: this.colours[key] ?? entry.default,
        default: entry.default,
      })),
      slots: doc.slots.map((s) => ({
        id: s.id,
        label: s.label,
        value: this.rig.getSlot(s.id) ?? s.default,
        variants: s.variants.map((v) => ({ id: v.id, label: v.label })),
      })),
      expressions: doc.expressions.map((e) => ({ id: e.id, label: e.label })),
      motions: doc.motions.map((e) => ({ id: e.id, label: e.label })),
      expression: this.expressions.active,
      error: null,
      characters: [],
    };
  }

  dispose(): void {
    this.disposed = true;
    this.textures.stop();
    this.rigView.destroy();
  }
}

const SIDES: readonly Side[] = ["left", "right"];
