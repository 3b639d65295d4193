// One 2D character on the stage: the rig drawn by PixiJS meshes, moved by the layered mixer, its
// hands on the desk props, obeying character commands.
import type { Config } from "../bridge";
import { DeskProps, type DeskColours } from "../stage/desk/desk-props";
import { HandController } from "../stage/desk/hand-controller";
import { damp } from "../common/math";
import type { CharacterPackage } from "../package/package";
import { Rig } from "../stage/rig/rig";
import type { PictureDrawer } from "../stage/rig/rasterize";
import { RigView } from "../stage/rig/rig-view";
import { rigFit } from "../package/rig-fit";
import { resolvePalette } from "../package/svg";
import { CharacterDriver, handSettings } from "./driver";
import { TextureRedraw } from "./texture-redraw";
import type { CharacterCommand, InputEvent, Look, StageAvatar, StateReport, TrackingFrame } from "./types";

const HEX = /^#[0-9a-fA-F]{6}$/;
const RASTER_TOLERANCE = 0.15;
const WEBCAM_HAND_TTL = 0.4;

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
  private readonly driver: CharacterDriver;
  private readonly colours: Record<string, string>;
  private readonly textures = new TextureRedraw((scale) => this.drawTextures(scale));
  private readonly webcam: Record<Side, WebcamHand> = {
    left: { u: 0, v: 0, blend: 0, ttl: 0 },
    right: { u: 0, v: 0, blend: 0, ttl: 0 },
  };

  /** `draw` has the painter program draw the part pictures (the desktop application). */
  constructor(
    private readonly pkg: CharacterPackage,
    private settings: Config,
    look: Look,
    { draw }: { draw?: PictureDrawer } = {},
  ) {
    this.id = pkg.manifest.id;
    const doc = pkg.rig;
    this.rig = new Rig(doc);
    this.colours = resolvePalette(doc, look.colors);
    for (const [slot, variant] of Object.entries(look.slots)) this.rig.setSlot(slot, variant);
    this.hands = new HandController(doc.scene, handSettings(settings));
    this.driver = new CharacterDriver(this.hands, doc.expressions, doc.motions);
    this.props = new DeskProps(doc.scene, propColours(this.colours));
    this.rigView = new RigView(this.rig, { draw });
    this.view.addChild(this.props.keyboard, this.props.mouse, this.props.gamepad);
  }

  /** The container the window program adds to its stage: part meshes and desk props, sorted by z. */
  get view() {
    return this.rigView.container;
  }

  layout(width: number, height: number, resolution: number): void {
    const { width: cw, height: ch } = this.pkg.rig.canvas;
    const s = rigFit(this.pkg.rig.canvas, width, height);
    const flip = this.settings.flip;
    this.view.scale.set(flip ? -s : s, s);
    this.view.position.set(flip ? width / 2 + (cw * s) / 2 : width / 2 - (cw * s) / 2, height - ch * s);
    const p = s * resolution;
    if (p > 0 && Math.abs(p - this.textures.scale) / p > RASTER_TOLERANCE) this.textures.setScale(p);
  }

  /**
   * Settles once the parts are first drawn after `layout`, rejected when that drawing was refused
   * (a picture over the painter's bounds). Resolved at once when the layout gave nothing to draw.
   */
  drawn(): Promise<void> {
    return this.textures.scale > 0 ? this.textures.firstDrawn : Promise.resolve();
  }

  /** Draws every part at `scale` pixels per unit with the colours of this moment. */
  private async drawTextures(scale: number): Promise<void> {
    // A view destroyed meanwhile takes no pictures.
    for (const failure of await this.rigView.rasterizeAll(this.pkg, scale, { ...this.colours })) console.error(failure);
  }

  update(dt: number): void {
    this.driver.advance(dt, this.settings.eyesFollowMouse);
    this.driver.mixer.apply(this.rig, dt);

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
      this.rig.setIK(chain, x, y, target.weight * this.driver.ikWeight(chain));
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
    this.driver.configure(settings);
  }

  input(event: InputEvent): void {
    this.driver.input(event);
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
    this.driver.track(frame);
  }

  command(cmd: CharacterCommand): string | null {
    const doc = this.pkg.rig;
    const shared = this.driver.command(cmd, (id) => this.rig.hasParam(id));
    if (shared !== undefined) return shared;
    switch (cmd.type) {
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
      expression: this.driver.expressions.active,
      error: null,
      characters: [],
    };
  }

  dispose(): void {
    this.textures.stop();
    this.rigView.destroy();
  }
}

const SIDES: readonly Side[] = ["left", "right"];
