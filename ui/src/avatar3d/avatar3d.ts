// One VRM character on the stage: the model at its desk in a three.js scene, moved by the same
// layered parameters as the 2D character, its hands placed by the hand controller and its arms
// bent to reach them, its expressions and eyes driven from the face parameters.
import type { VRM, VRMHumanBoneName } from "@pixiv/three-vrm";
import { VRMUtils } from "@pixiv/three-vrm";
import {
  AmbientLight,
  Box3,
  DirectionalLight,
  Euler,
  Mesh,
  Object3D,
  PCFSoftShadowMap,
  PerspectiveCamera,
  Scene,
  Vector3,
  type WebGLRenderer,
} from "three";
import { CharacterDriver, handSettings } from "../avatar/driver";
import type { CharacterCommand, InputEvent, Look, StageAvatar, StateReport, StateParam, TrackingFrame } from "../avatar/types";
import type { Config } from "../bridge";
import type { ExpressionDef } from "../stage/mixer/animators";
import { HandController, type HandsOutput } from "../stage/desk/hand-controller";
import { shadeColor } from "../package/svg";
import { collectMaterials, recolour, Wardrobe, type MaterialEntry } from "./appearance";
import { buildArm, reach, type ArmState, type ReachContext } from "./arm";
import { expressionDefs3D, MOTIONS_3D, paramDefs3D } from "./definitions";
import { Desk3D } from "./desk3d";
import { skipShadowSampling } from "./shadow-free";
import { expressionWeights, type ModelExpression } from "./expression-weights";
import { cut, DESK_PALETTE, HEX_COLOUR, type CharacterExtras, type PaletteEntry } from "./extras";

/** What the character needs of a WebGL renderer; tests give it a stand-in. */
export type StageRenderer = Pick<
  WebGLRenderer,
  "domElement" | "shadowMap" | "setClearColor" | "setPixelRatio" | "setSize" | "render" | "dispose" | "forceContextLoss"
>;

export interface Avatar3DParts {
  id: string;
  vrm: VRM;
  extras: CharacterExtras;
  settings: Config;
  look: Look | null;
  container: { appendChild(node: Node): unknown };
  renderer: StageRenderer;
  /** The character this one replaces lends it its desk, which is taken when it fits. */
  desk?: Desk3D;
  /** The shadow-casting light of the character this one replaces, placed anew for this one. */
  light?: DirectionalLight;
}

/**
 * What a character shown in place of another may take over from it: the renderer, whose compiled
 * shaders then serve the new model at once, the light, whose shadow map the renderer keeps, and the
 * desk, when it has the same measures.
 */
export interface StageLoan {
  readonly renderer: StageRenderer;
  readonly light: DirectionalLight;
  readonly desk: Desk3D;
  /** The new character has them: this one no longer frees them. */
  taken(desk: boolean): void;
  /** The new character could not be built: this one keeps them as they were. */
  returned(): void;
}

type Side = "left" | "right";
const SIDES: readonly Side[] = ["left", "right"];
const CHAIN: Record<Side, "L" | "R"> = { left: "L", right: "R" };
const DEG = Math.PI / 180;
const HALF_FOV = Math.tan(10 * DEG);
const WEBCAM_HAND_TTL = 0.5;
const FINGERS = ["Index", "Middle", "Ring", "Little"] as const;

export interface FrameBox {
  top: number;
  bottom: number;
  halfWidth: number;
  depth: number;
}

/** The camera's place and aim for a frame box at an aspect ratio: it looks down at 12°. */
export function cameraPlacement(box: FrameBox, aspect: number, position = new Vector3(), aim = new Vector3()): { position: Vector3; aim: Vector3 } {
  const l = 1.06 * Math.max((box.top - box.bottom) / 2 / HALF_FOV, box.halfWidth / (HALF_FOV * aspect));
  aim.set(0, box.bottom + 0.97 * l * HALF_FOV, 0.45 * box.depth);
  position.set(aim.x, aim.y + l * Math.sin(12 * DEG), aim.z + l * Math.cos(12 * DEG));
  return { position, aim };
}

function metaText(value: unknown, fallback: string): string {
  if (typeof value !== "string" || value.trim() === "") return fallback;
  return cut(value.trim(), 60);
}

export class Avatar3D implements StageAvatar {
  readonly kind = "3d";
  readonly vrm: VRM;
  readonly canvas: HTMLCanvasElement;
  readonly scene = new Scene();
  readonly camera = new PerspectiveCamera(20, 1, 0.05, 50);
  readonly hands: HandController;
  readonly desk: Desk3D;
  readonly paramDefs: readonly StateParam[];
  readonly expressionDefs: readonly ExpressionDef[];
  /** Current parameter values written by the mixer; not clamped to the parameters' ranges. */
  readonly values = new Map<string, number>();
  readonly has: ReadonlySet<string>;
  readonly arms: Record<Side, ArmState>;
  readonly unit: number;
  readonly handLength: number;
  readonly faceWidth: number;
  readonly eyeHeight: number;
  readonly frameBox: FrameBox;
  readonly materials: Map<string, MaterialEntry[]>;
  /** Palette key → label and default, the model's colours first, then the desk's. */
  readonly palette = new Map<string, PaletteEntry>();
  /** Palette key → current colour. */
  readonly colors = new Map<string, string>();
  /** Each expression weight last given to the model, by name. */
  readonly weights = new Map<string, number>();

  private shownId: string;
  private shownExtras: CharacterExtras;
  private settings: Config;
  private readonly renderer: StageRenderer;
  /** Casts the desk's shadows; goes with the renderer, which holds its shadow map. */
  private readonly light: DirectionalLight;
  /** The shoulders' height, where the desk and the light are placed from. */
  private readonly shoulderY: number;
  /** Handed over to the character shown in this one's place: not freed by `dispose`. */
  private readonly lent = { renderer: false, desk: false };
  private readonly driver: CharacterDriver;
  private readonly sink: { paramDefs: readonly StateParam[]; setParam(id: string, value: number): void };
  private wardrobe: Wardrobe;
  private readonly bones: { hips: Object3D; spine: Object3D | null; chest: Object3D | null; neck: Object3D | null; head: Object3D };
  private readonly hipsRest: Vector3;
  private readonly modelExpressions: readonly ModelExpression[];
  private readonly weightScratch: number[] = [];
  private readonly euler = new Euler(0, 0, 0, "YXZ");
  private readonly reachContext: Record<Side, { -readonly [K in keyof ReachContext]: ReachContext[K] }>;
  private readonly aim = new Vector3();
  private disposed = false;

  constructor(parts: Avatar3DParts) {
    const { vrm, extras, renderer } = parts;
    this.shownId = parts.id;
    this.vrm = vrm;
    this.shownExtras = extras;
    this.settings = parts.settings;
    this.renderer = renderer;
    const humanoid = vrm.humanoid;
    const bone = (name: VRMHumanBoneName) => humanoid.getNormalizedBoneNode(name);

    // 1. Renderer.
    renderer.setClearColor(0x000000, 0);
    renderer.shadowMap.enabled = true;
    renderer.shadowMap.type = PCFSoftShadowMap;
    this.canvas = renderer.domElement;
    this.canvas.dataset.stage = "3d";
    parts.container.appendChild(this.canvas);

    // 2. The model, never culled by stale skinned bounds.
    this.scene.add(vrm.scene);
    vrm.scene.traverse((node) => {
      node.frustumCulled = false;
      if ((node as Mesh).isMesh) node.castShadow = true;
    });
    skipShadowSampling(vrm.scene);
    vrm.scene.updateMatrixWorld(true);

    // 3, 4. Bones and arms.
    this.bones = { hips: bone("hips") as Object3D, spine: bone("spine"), chest: bone("chest"), neck: bone("neck"), head: bone("head") as Object3D };
    this.hipsRest = this.bones.hips.position.clone();
    const arm = (side: "left" | "right") =>
      buildArm(bone(`${side}UpperArm`) as Object3D, bone(`${side}LowerArm`) as Object3D, bone(`${side}Hand`) as Object3D, side);
    this.arms = { left: arm("right"), right: arm("left") };

    // 5, 6. Measures.
    const { left, right } = this.arms;
    const U = (this.unit = (left.a + left.b + right.a + right.b) / 2);
    const shoulderY = (this.shoulderY = (left.upper.getWorldPosition(new Vector3()).y + right.upper.getWorldPosition(new Vector3()).y) / 2);
    const middle = bone("rightMiddleProximal");
    this.handLength =
      extras.handLength ?? (middle ? 2.1 * middle.getWorldPosition(new Vector3()).distanceTo(left.hand.getWorldPosition(new Vector3())) : 0.6 * left.b);

    // 7. Fingers, loosely curled for good.
    this.poseFingers(bone);

    // 8. Face.
    const lookAt = vrm.lookAt;
    const eyeY = lookAt?.offsetFromHeadBone.y ?? 0;
    this.eyeHeight = lookAt && eyeY > 0.01 ? eyeY : 0.3 * U;
    this.faceWidth = Math.max(2 * this.eyeHeight, 0.45 * U);

    // 9, 10. Desk and frame.
    const box = new Box3().setFromObject(vrm.scene);
    const deskTop = shoulderY - 0.5 * U;
    const gap = extras.deskGap ?? 0.26 * U;
    this.desk = parts.desk?.fits(U, deskTop, gap) ? parts.desk : new Desk3D(U, deskTop, gap);
    this.scene.add(this.desk.group);
    const measures = this.desk.measures;
    const height = box.max.y - box.min.y;
    this.frameBox = {
      top: box.max.y + 0.05 * height,
      bottom: deskTop - 0.34 * U,
      halfWidth: Math.max(measures.width / 2 + 0.06 * U, 0.24 * height),
      depth: measures.front,
    };

    // 11. Hands; the arm solver lifts them itself.
    this.hands = new HandController(measures.sceneDef, { ...handSettings(this.settings), lift: 0 });

    const reachContext = (): { -readonly [K in keyof ReachContext]: ReachContext[K] } => ({
      desk: measures,
      unit: U,
      handLength: this.handLength,
      faceWidth: this.faceWidth,
      eyeHeight: this.eyeHeight,
      head: this.bones.head,
      gamepad: false,
      raise: 0,
      wave: 0,
      ik: 1,
    });
    this.reachContext = { left: reachContext(), right: reachContext() };

    // 12. Lights.
    this.light = parts.light ?? new DirectionalLight(0xffffff, 2.3);
    this.placeLight();
    this.scene.add(this.light, this.light.target, new AmbientLight(0xffffff, 1.15));

    // 13, 14. Parameters, expressions and the mixer.
    const expressionMap = vrm.expressionManager?.expressionMap ?? {};
    const names = Object.keys(expressionMap);
    this.has = new Set(names);
    this.modelExpressions = names.map((name) => ({ name, param: `x.${name}`, blocksBlink: expressionMap[name].overrideBlink === "block" }));
    this.paramDefs = paramDefs3D(names);
    this.expressionDefs = expressionDefs3D(names);
    this.sink = { paramDefs: this.paramDefs, setParam: (id, value) => this.values.set(id, value) };
    this.driver = new CharacterDriver(this.hands, this.expressionDefs, MOTIONS_3D);

    // 15–18. Materials, palette, colours and outfits.
    this.materials = collectMaterials(vrm.scene);
    this.wardrobe = this.dress(extras, parts.look);

    // 19. The first drawn frame is already posed.
    if (lookAt) lookAt.autoUpdate = false;
    this.update(0);
  }

  /** Aims the shadow-casting light at this character's desk and fits its shadow to the frame. */
  private placeLight(): void {
    const { light, unit: U, shoulderY } = this;
    const deskTop = shoulderY - 0.5 * U;
    light.position.set(-1.2 * U, shoulderY + 3.2 * U, 4.5 * U);
    light.target.position.set(0, deskTop, 0.4 * U);
    light.castShadow = true;
    light.shadow.mapSize.set(1024, 1024);
    const half = 1.1 * Math.max(this.frameBox.halfWidth, this.frameBox.top - this.frameBox.bottom);
    const shadowCamera = light.shadow.camera;
    shadowCamera.left = shadowCamera.bottom = -half;
    shadowCamera.right = shadowCamera.top = half;
    shadowCamera.near = 0.1 * U;
    shadowCamera.far = 14 * U;
    shadowCamera.updateProjectionMatrix();
    light.shadow.bias = -0.0015;
    light.shadow.normalBias = 0.01;
  }

  /** The id the character was loaded under. */
  get id(): string {
    return this.shownId;
  }

  get extras(): CharacterExtras {
    return this.shownExtras;
  }

  /**
   * Shows another design of the same model in place: the model's palette defaults, slot defaults
   * and name become those of `extras` and `name`, and, as when such a model is loaded without a look,
   * its own colours and outfit are worn.
   */
  restyle(id: string, name: string, extras: CharacterExtras): void {
    this.shownId = id;
    this.shownExtras = extras;
    const meta = this.vrm.meta as unknown as Record<string, unknown>;
    meta[Object.hasOwn(meta, "title") && !Object.hasOwn(meta, "name") ? "title" : "name"] = name;
    this.wardrobe = this.dress(extras, null);
  }

  /** Lends the renderer, the light and the desk to the character that replaces this one (see `StageLoan`). */
  lend(): StageLoan {
    const canvasPlace = { parent: this.canvas.parentNode, next: this.canvas.nextSibling };
    return {
      renderer: this.renderer,
      light: this.light,
      desk: this.desk,
      taken: (desk) => {
        this.lent.renderer = true;
        this.lent.desk = desk;
      },
      returned: () => {
        this.scene.add(this.desk.group, this.light, this.light.target);
        this.placeLight();
        canvasPlace.parent?.insertBefore(this.canvas, canvasPlace.next);
      },
    };
  }

  /** The current value of a parameter; a missing one reads as 0. */
  p(id: string): number {
    return this.values.get(id) ?? 0;
  }

  layout(width: number, height: number, resolution: number): void {
    const w = Math.max(1, width);
    const h = Math.max(1, height);
    this.renderer.setPixelRatio(resolution);
    this.renderer.setSize(w, h, false);
    this.canvas.style.transform = this.settings.flip ? "scaleX(-1)" : "none";
    this.camera.aspect = w / h;
    const { position, aim } = cameraPlacement(this.frameBox, this.camera.aspect, this.camera.position, this.aim);
    this.camera.lookAt(aim);
    void position;
    this.camera.updateProjectionMatrix();
  }

  update(dt: number): void {
    const driver = this.driver;
    driver.advance(dt, this.settings.eyesFollowMouse);
    driver.mixer.apply(this.sink, dt);
    this.poseBody();
    const targets = this.hands.update(dt);
    this.reachBoth(targets, dt);
    this.desk.update(targets, {
      keyboard: this.settings.showKeyboard,
      mouse: this.settings.showMouse,
      flipRows: this.settings.keyboardFacing === "character",
    });
    this.applyExpressions();
    const lookAt = this.vrm.lookAt;
    if (lookAt) {
      lookAt.yaw = this.p("eyeX") * 26;
      lookAt.pitch = this.p("eyeY") * 20;
    }
    this.vrm.update(dt);
  }

  render(): void {
    this.renderer.render(this.scene, this.camera);
  }

  setConfig(settings: Config): void {
    this.settings = settings;
    this.driver.configure(settings);
  }

  input(event: InputEvent): void {
    this.driver.input(event);
  }

  track(frame: TrackingFrame): void {
    if (frame.source !== "hands") {
      this.driver.track(frame);
      return;
    }
    for (const side of SIDES) {
      const hand = frame.active ? frame.hands?.[side] : undefined;
      const seen = this.arms[side].seen;
      if (hand && Number.isFinite(hand.u) && Number.isFinite(hand.v)) {
        seen.u = hand.u;
        seen.v = hand.v;
        seen.rx = typeof hand.rx === "number" ? hand.rx : Number.NaN;
        seen.ry = typeof hand.ry === "number" ? hand.ry : Number.NaN;
        seen.ttl = WEBCAM_HAND_TTL;
      } else {
        seen.ttl = 0;
      }
    }
  }

  command(cmd: CharacterCommand): string | null {
    const shared = this.driver.command(cmd, (id) => this.paramDefs.some((p) => p.id === id));
    if (shared !== undefined) return shared;
    switch (cmd.type) {
      case "slot": {
        const slot = String(cmd.slot);
        const variant = String(cmd.variant);
        return this.wardrobe.wear(slot, variant) ? null : `Unknown slot or variant "${slot}/${variant}".`;
      }
      case "color": {
        const key = String(cmd.key);
        const entry = this.palette.get(key);
        if (!entry) return `Unknown colour "${key}".`;
        const value = cmd.value;
        if (value !== null && !(typeof value === "string" && HEX_COLOUR.test(value))) return "Colours must look like #rrggbb.";
        this.colors.set(key, value === null ? entry.default : value);
        this.paint();
        return null;
      }
      default:
        return null;
    }
  }

  look(): Look {
    const colors: Record<string, string> = {};
    for (const [key, entry] of this.palette) {
      const value = this.colors.get(key) as string;
      if (value.toLowerCase() !== entry.default.toLowerCase()) colors[key] = value;
    }
    const slots: Record<string, string> = {};
    for (const slot of this.extras.slots) {
      const worn = this.wardrobe.worn.get(slot.id);
      if (worn !== undefined && worn !== slot.default) slots[slot.id] = worn;
    }
    return { colors, slots };
  }

  state(): StateReport {
    const meta = this.vrm.meta as unknown as Record<string, unknown>;
    const authors = meta.authors;
    return {
      character: {
        id: this.id,
        name: metaText(meta.name ?? meta.title, "3D character"),
        author: metaText(Array.isArray(authors) && authors.length > 0 ? authors[0] : meta.author, "Unknown"),
        version: metaText(meta.version, "1.0.0"),
      },
      params: this.paramDefs.map((p) => ({ ...p })),
      palette: [...this.palette].map(([key, entry]) => ({ key, label: entry.label, value: this.colors.get(key) as string, default: entry.default })),
      slots: this.extras.slots.map((s) => ({
        id: s.id,
        label: s.label,
        value: this.wardrobe.worn.get(s.id) ?? s.default,
        variants: s.variants.map((v) => ({ id: v.id, label: v.label })),
      })),
      expressions: this.expressionDefs.map((e) => ({ id: e.id, label: e.label ?? e.id })),
      motions: MOTIONS_3D.map((m) => ({ id: m.id, label: m.label ?? m.id })),
      expression: this.driver.expressions.active,
      error: null,
      characters: [],
    };
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    VRMUtils.deepDispose(this.vrm.scene);
    if (!this.lent.desk) this.desk.dispose();
    if (this.lent.renderer) return;
    this.light.dispose();
    this.renderer.dispose();
    this.renderer.forceContextLoss();
    this.canvas.remove();
  }

  /** The running motion's freedom for tests: the IK weight factor of a chain. */
  ikWeight(chain: "L" | "R"): number {
    return this.driver.ikWeight(chain);
  }

  /** Palette, colours and outfits from the extras, with the look's colours and variants where it names them. */
  private dress(extras: CharacterExtras, look: Look | null): Wardrobe {
    this.palette.clear();
    for (const [key, entry] of extras.palette) if (this.materials.has(key)) this.palette.set(key, entry);
    for (const entry of DESK_PALETTE) this.palette.set(entry.key, { label: entry.label, default: extras.props[entry.key] ?? entry.default });
    const lookColours = look?.colors ?? {};
    this.colors.clear();
    for (const [key, entry] of this.palette) {
      const chosen = Object.hasOwn(lookColours, key) ? lookColours[key] : undefined;
      this.colors.set(key, typeof chosen === "string" && HEX_COLOUR.test(chosen) ? chosen : entry.default);
    }
    this.paint();

    // A look naming a variant the slot lacks wears the slot default.
    const wardrobe = new Wardrobe(this.vrm.scene, extras.slots);
    const lookSlots = look?.slots ?? {};
    for (const slot of extras.slots) {
      const chosen = Object.hasOwn(lookSlots, slot.id) ? lookSlots[slot.id] : undefined;
      if (typeof chosen !== "string" || !wardrobe.wear(slot.id, chosen)) wardrobe.wear(slot.id, slot.default);
    }
    return wardrobe;
  }

  private paint(): void {
    for (const key of this.extras.palette.keys()) {
      const colour = this.colors.get(key);
      if (colour !== undefined) recolour(this.materials.get(key), colour);
    }
    for (const [name, { from, shade }] of this.extras.derived) {
      const colour = this.colors.get(from);
      if (colour !== undefined) recolour(this.materials.get(name), shadeColor(colour, shade));
    }
    this.desk.setColors(Object.fromEntries(this.colors));
  }

  private poseFingers(bone: (name: VRMHumanBoneName) => Object3D | null): void {
    const z = new Vector3(0, 0, 1);
    const y = new Vector3(0, 1, 0);
    for (const [side, n] of [["left", -1], ["right", 1]] as const) {
      for (const finger of FINGERS) {
        const angles = [24, 30, 16];
        (["Proximal", "Intermediate", "Distal"] as const).forEach((joint, i) => {
          bone(`${side}${finger}${joint}` as VRMHumanBoneName)?.quaternion.setFromAxisAngle(z, n * angles[i] * DEG);
        });
      }
      bone(`${side}ThumbMetacarpal`)?.quaternion.setFromAxisAngle(y, -n * 20 * DEG);
    }
  }

  private poseBody(): void {
    const p = (id: string) => this.p(id);
    const yaw = p("headYaw") * 32 * DEG;
    const pitch = p("headPitch") * 22 * DEG;
    const roll = -p("headRoll") * 16 * DEG;
    const lean = -p("bodyLean") * 7 * DEG;
    const { hips, spine, chest, neck, head } = this.bones;
    const turn = (node: Object3D | null, x: number, y: number, z: number) => {
      if (node) node.quaternion.setFromEuler(this.euler.set(x, y, z, "YXZ"));
    };
    turn(head, 0.6 * pitch, 0.6 * yaw, 0.6 * roll);
    turn(neck, 0.4 * pitch, 0.4 * yaw, 0.4 * roll);
    turn(spine, 0, 0.12 * yaw, lean);
    turn(chest, -p("breath") * 1.6 * DEG, 0, 0.4 * lean);
    const U = this.unit;
    hips.position.copy(this.hipsRest);
    hips.position.y += -p("bodyBounce") * 0.16 * U + p("breath") * 0.006 * U;
    this.vrm.humanoid.normalizedHumanBonesRoot.updateMatrixWorld(true);
  }

  private reachBoth(targets: HandsOutput, dt: number): void {
    for (const side of SIDES) {
      const chain = CHAIN[side];
      const ctx = this.reachContext[side];
      ctx.gamepad = targets.device === "gamepad";
      ctx.raise = this.p(`armRaise${chain}`);
      ctx.wave = this.p(`armWave${chain}`);
      ctx.ik = this.driver.ikWeight(chain);
      reach(this.arms[side], targets[side], ctx, dt);
    }
  }

  private applyExpressions(): void {
    const manager = this.vrm.expressionManager;
    if (!manager) return;
    const weights = expressionWeights(this.modelExpressions, this.has, (id) => this.p(id), this.weightScratch);
    this.modelExpressions.forEach((e, i) => {
      manager.setValue(e.name, weights[i]);
      this.weights.set(e.name, weights[i]);
    });
  }
}
