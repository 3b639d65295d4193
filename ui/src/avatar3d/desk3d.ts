// The 3D character's desk: top and apron, an 87-key keyboard whose pressed keys sink and light
// up, a mouse pad with a mouse that follows the user's, and a gamepad held up while the user plays.
// Keys and gamepad buttons are redrawn only when what they show changes.
import {
  BoxGeometry,
  Color,
  CylinderGeometry,
  Group,
  InstancedMesh,
  Matrix4,
  Mesh,
  MeshBasicMaterial,
  MeshStandardMaterial,
  Quaternion,
  SphereGeometry,
  Vector3,
  type BufferGeometry,
  type Material,
  type Object3D,
} from "three";
import type { HandsOutput } from "../stage/desk/hand-controller";
import { highlightedKeys } from "../stage/desk/keyboard-layout";
import { shadeColor } from "../package/svg";
import { deskMeasures, type DeskMeasures } from "./desk-measures";
import { DESK_PALETTE } from "./extras";

export interface DeskOptions {
  keyboard: boolean;
  mouse: boolean;
  flipRows: boolean;
}

type MaterialName = "desk" | "apron" | "base" | "pad" | "key" | "mouse" | "button" | "buttonDown" | "shell" | "glow";

const ROUGHNESS: Record<Exclude<MaterialName, "glow">, number> = {
  desk: 0.85,
  apron: 0.9,
  base: 0.6,
  pad: 0.95,
  key: 0.55,
  mouse: 0.4,
  button: 0.4,
  buttonDown: 0.4,
  shell: 0.45,
};

const DEFAULTS = Object.fromEntries(DESK_PALETTE.map((e) => [e.key, e.default])) as Record<string, string>;

/** One shape of a gamepad part, in units of U, before the part's own material. */
type Shape = { box: [number, number, number] } | { sphere: [number, number, number]; seg?: [number, number] } | { cyl: [number, number] };

export class Desk3D {
  readonly group = new Group();
  readonly keyboard = new Group();
  readonly mouse = new Group();
  readonly gamepad = new Group();
  readonly measures: DeskMeasures;
  readonly materials: Record<MaterialName, MeshStandardMaterial | MeshBasicMaterial>;
  /** How often the key instances were rewritten; lets callers check they are not rewritten every frame. */
  keyDraws = 0;

  private readonly keys: InstancedMesh;
  private readonly mouseButtons: [Mesh, Mesh];
  private readonly sticks: [Group, Group];
  /** The gamepad's parts pressed by a button name, each with the material it has when not held. */
  private readonly padParts = new Map<string, { mesh: Mesh; own: Material }>();
  private readonly geometries = new Set<BufferGeometry>();
  private keyColour = new Color();
  private accentColour = new Color();
  private lastKeys: string | null = null;
  private lastButtons: string | null = null;
  private readonly m = new Matrix4();
  private readonly q = new Quaternion();
  private readonly p = new Vector3();
  private readonly s = new Vector3();

  private readonly size: readonly [number, number, number];

  constructor(U: number, Y: number, G: number) {
    this.size = [U, Y, G];
    const d = (this.measures = deskMeasures(U, Y, G));
    const standard = (name: Exclude<MaterialName, "glow">) => new MeshStandardMaterial({ name, roughness: ROUGHNESS[name] });
    this.materials = {
      desk: standard("desk"),
      apron: standard("apron"),
      base: standard("base"),
      pad: standard("pad"),
      key: standard("key"),
      mouse: standard("mouse"),
      button: standard("button"),
      buttonDown: standard("buttonDown"),
      shell: standard("shell"),
      glow: new MeshBasicMaterial({ name: "glow" }),
    };
    const mat = this.materials;
    const depth = d.front - G;
    const middleZ = G + depth / 2;

    this.add(this.group, this.box(d.width, 0.06 * U, depth), mat.desk, [0, Y - 0.03 * U, middleZ], { receive: true });
    this.add(this.group, this.box(d.width - 0.08 * U, 3 * U, depth - 0.08 * U), mat.apron, [0, Y - 1.56 * U, middleZ], { receive: true });

    this.add(this.keyboard, this.box(d.kw + 0.07 * U, 0.03 * U, d.kd + 0.07 * U), mat.base, [d.x0 + d.kw / 2, Y + 0.015 * U, d.z0 + d.kd / 2], { cast: true, receive: true });
    this.keys = new InstancedMesh(this.box(1, 1, 1), mat.key, d.keys.length);
    this.keys.receiveShadow = true;
    this.keys.frustumCulled = false;
    this.keyboard.add(this.keys);

    this.add(this.group, this.box(d.mw, 0.012 * U, d.md), mat.pad, [d.px + d.mw / 2, Y + 0.006 * U, d.pz + d.md / 2], { receive: true });
    this.mouse.position.set(d.px + d.mw / 2, Y + 0.012 * U, d.pz + d.md / 2);
    const body = this.add(this.mouse, this.sphere(24, 16), mat.mouse, [0, 0.055 * U, 0], { cast: true });
    body.scale.set(0.105 * U, 0.075 * U, 0.17 * U);
    const button = (x: number) => {
      const b = this.add(this.mouse, this.sphere(16, 12), mat.button, [x, 0.1 * U, 0.075 * U]);
      b.scale.set(0.046 * U, 0.03 * U, 0.075 * U);
      return b;
    };
    this.mouseButtons = [button(-0.05 * U), button(0.05 * U)];

    this.sticks = this.buildGamepad(U);
    this.group.add(this.keyboard, this.mouse, this.gamepad);
    // Only the mouse and the sticks move: everything else keeps the matrix it has now.
    const moving = new Set<Object3D>([this.mouse, ...this.sticks]);
    this.group.traverse((node) => {
      node.updateMatrix();
      node.matrixAutoUpdate = moving.has(node);
    });
    this.setColors({});
  }

  /** Whether this desk is the one built from these measures, so a new character can sit at it. */
  fits(U: number, Y: number, G: number): boolean {
    return this.size[0] === U && this.size[1] === Y && this.size[2] === G;
  }

  /** Sets the desk colours from a palette; only the desk keys are read. */
  setColors(colours: Readonly<Record<string, string>>): void {
    const pick = (key: string) => colours[key] ?? DEFAULTS[key];
    const desk = pick("desk");
    const base = pick("propBase");
    const key = pick("propKey");
    const accent = pick("propAccent");
    const mat = this.materials;
    mat.desk.color.set(desk);
    mat.apron.color.set(shadeColor(desk, -0.22));
    mat.base.color.set(base);
    mat.pad.color.set(shadeColor(base, -0.25));
    mat.mouse.color.set(shadeColor(base, 0.12));
    mat.button.color.set(key);
    mat.shell.color.set(key);
    mat.buttonDown.color.set(accent);
    mat.glow.color.set(accent);
    this.keyColour.set(key);
    this.accentColour.set(accent);
    this.lastKeys = null;
  }

  update(hands: HandsOutput, options: DeskOptions): void {
    const gamepad = hands.device === "gamepad";
    this.keyboard.visible = options.keyboard && !gamepad;
    this.mouse.visible = options.mouse && !gamepad;
    this.gamepad.visible = gamepad;

    let state = options.flipRows ? "flip|" : "|";
    if (hands.pressedKeys.size > 0) state += [...hands.pressedKeys].sort().join(",");
    if (state !== this.lastKeys) {
      this.lastKeys = state;
      this.drawKeys(highlightedKeys(hands.pressedKeys), options.flipRows);
    }

    const d = this.measures;
    this.mouse.position.set(hands.mouse.x, d.top + 0.012 * d.unit, hands.mouse.y);
    this.mouseButtons[0].material = hands.mouse.left ? this.materials.buttonDown : this.materials.button;
    this.mouseButtons[1].material = hands.mouse.right ? this.materials.buttonDown : this.materials.button;

    if (gamepad) {
      const pad = hands.gamepad;
      this.sticks[0].rotation.set(pad.ly * 0.4, 0, -pad.lx * 0.4, "XYZ");
      this.sticks[1].rotation.set(pad.ry * 0.4, 0, -pad.rx * 0.4, "XYZ");
      const held = pad.buttons.size === 0 ? "" : [...pad.buttons].sort().join(",");
      if (held !== this.lastButtons) {
        this.lastButtons = held;
        for (const [name, part] of this.padParts) part.mesh.material = pad.buttons.has(name) ? this.materials.buttonDown : part.own;
      }
    }
  }

  /** Whether a gamepad part named by a button shows as held; for tests and pictures. */
  isLit(name: string): boolean {
    const part = this.padParts.get(name);
    return part !== undefined && part.mesh.material === this.materials.buttonDown;
  }

  /** The instance box of a key: centre and size; for tests and pictures. */
  keyBox(index: number): { centre: Vector3; size: Vector3; colour: Color } {
    const centre = new Vector3();
    const size = new Vector3();
    const m = new Matrix4();
    this.keys.getMatrixAt(index, m);
    m.decompose(centre, new Quaternion(), size);
    const colour = new Color();
    this.keys.getColorAt(index, colour);
    return { centre, size, colour };
  }

  dispose(): void {
    for (const g of this.geometries) g.dispose();
    for (const m of Object.values(this.materials)) m.dispose();
    this.keys.dispose();
  }

  private drawKeys(lit: ReadonlySet<string>, flipRows: boolean): void {
    const d = this.measures;
    const U = d.unit;
    d.keys.forEach((key, i) => {
      const pressed = lit.has(key.code);
      const c = key.v + key.h / 2;
      const z = d.z0 + (flipRows ? 1 - c : c) * d.kd;
      const height = pressed ? d.kh * 0.45 : d.kh;
      this.p.set(key.x, d.top + 0.03 * U + height / 2, z);
      this.s.set(Math.max(key.width - 0.012 * U, 0.012 * U), height, Math.max(key.depth - 0.012 * U, 0.012 * U));
      this.keys.setMatrixAt(i, this.m.compose(this.p, this.q.identity(), this.s));
      this.keys.setColorAt(i, pressed ? this.accentColour : this.keyColour);
    });
    this.keys.instanceMatrix.needsUpdate = true;
    if (this.keys.instanceColor) this.keys.instanceColor.needsUpdate = true;
    this.keyDraws++;
  }

  private buildGamepad(U: number): [Group, Group] {
    const d = this.measures;
    const mat = this.materials;
    const pad = this.gamepad;
    pad.position.set(0, d.padY, d.padZ);
    pad.rotation.x = (55 * Math.PI) / 180;
    pad.visible = false;
    const C = 0.05;
    const part = (parent: Group, shape: Shape, material: Material, at: [number, number, number], name?: string, cast = false) => {
      let mesh: Mesh;
      if ("box" in shape) mesh = this.add(parent, this.box(1, 1, 1), material, [0, 0, 0]);
      else if ("sphere" in shape) mesh = this.add(parent, this.sphere(...(shape.seg ?? [20, 14])), material, [0, 0, 0]);
      else mesh = this.add(parent, this.cylinder(), material, [0, 0, 0]);
      const size = "box" in shape ? shape.box : "sphere" in shape ? shape.sphere : [shape.cyl[0], shape.cyl[1], shape.cyl[0]];
      mesh.scale.set(size[0] * U, size[1] * U, size[2] * U);
      mesh.position.set(at[0] * U, at[1] * U, at[2] * U);
      mesh.castShadow = cast;
      if (name) this.padParts.set(name, { mesh, own: material });
      return mesh;
    };
    part(pad, { box: [0.5, 0.1, 0.3] }, mat.shell, [0, 0, 0], undefined, true);
    for (const t of [-1, 1]) {
      part(pad, { sphere: [0.2, 0.062, 0.17] }, mat.shell, [0.3 * t, 0.004, -0.012], undefined, true);
      part(pad, { sphere: [0.105, 0.07, 0.24] }, mat.shell, [0.385 * t, -0.02, 0.12], undefined, true).rotation.y = 0.3 * t;
    }
    part(pad, { box: [0.27, 0.1, 0.31] }, mat.base, [0, 0.004, 0.004]);
    part(pad, { box: [0.215, 0.012, 0.115] }, mat.shell, [0, C + 0.008, -0.075], "touchpad");
    for (const t of [-1, 1]) part(pad, { box: [0.012, 0.014, 0.115] }, mat.glow, [0.121 * t, C + 0.008, -0.075]);
    const cross: [string, number, number][] = [
      ["up", 0, -1],
      ["down", 0, 1],
      ["left", -1, 0],
      ["right", 1, 0],
    ];
    for (const [dir, i, j] of cross) {
      const size: [number, number, number] = i === 0 ? [0.036, 0.02, 0.05] : [0.05, 0.02, 0.036];
      part(pad, { box: size }, mat.base, [-0.3 + 0.05 * i, C + 0.014, -0.03 + 0.05 * j], `dpad_${dir}`);
    }
    const faces = ["north", "south", "west", "east"];
    cross.forEach(([, i, j], k) => part(pad, { cyl: [0.024, 0.022] }, mat.base, [0.3 + 0.05 * i, C + 0.014, -0.03 + 0.05 * j], faces[k]));
    part(pad, { box: [0.018, 0.012, 0.04] }, mat.base, [-0.165, C + 0.012, -0.115], "select");
    part(pad, { box: [0.018, 0.012, 0.04] }, mat.base, [0.165, C + 0.012, -0.115], "start");
    part(pad, { cyl: [0.02, 0.012] }, mat.shell, [0, C + 0.008, 0.1], "mode");
    part(pad, { box: [0.15, 0.03, 0.045] }, mat.base, [-0.3, 0.03, -0.17], "l1");
    part(pad, { box: [0.15, 0.03, 0.045] }, mat.base, [0.3, 0.03, -0.17], "r1");
    part(pad, { box: [0.13, 0.05, 0.04] }, mat.base, [-0.3, -0.012, -0.185], "l2");
    part(pad, { box: [0.13, 0.05, 0.04] }, mat.base, [0.3, -0.012, -0.185], "r2");
    const stick = (x: number, cap: string) => {
      part(pad, { cyl: [0.058, 0.01] }, mat.pad, [x, C + 0.007, 0.075]);
      const g = new Group();
      g.position.set(x * U, C * U, 0.075 * U);
      pad.add(g);
      part(g, { cyl: [0.022, 0.04] }, mat.pad, [0, 0.02, 0]);
      part(g, { cyl: [0.043, 0.016] }, mat.base, [0, 0.046, 0], cap);
      return g;
    };
    return [stick(-0.105, "l3"), stick(0.105, "r3")];
  }

  private add(
    parent: Group,
    geometry: BufferGeometry,
    material: Material,
    at: [number, number, number],
    shadows: { cast?: boolean; receive?: boolean } = {},
  ): Mesh {
    const mesh = new Mesh(geometry, material);
    mesh.position.set(...at);
    mesh.castShadow = shadows.cast ?? false;
    mesh.receiveShadow = shadows.receive ?? false;
    parent.add(mesh);
    return mesh;
  }

  private shared = new Map<string, BufferGeometry>();

  private geometry(key: string, make: () => BufferGeometry): BufferGeometry {
    let g = this.shared.get(key);
    if (!g) {
      g = make();
      this.shared.set(key, g);
      this.geometries.add(g);
    }
    return g;
  }

  private box(w: number, h: number, d: number): BufferGeometry {
    return this.geometry(`box ${w} ${h} ${d}`, () => new BoxGeometry(w, h, d));
  }

  private sphere(w: number, h: number): BufferGeometry {
    return this.geometry(`sphere ${w} ${h}`, () => new SphereGeometry(1, w, h));
  }

  private cylinder(): BufferGeometry {
    return this.geometry("cylinder", () => new CylinderGeometry(1, 1, 1, 18));
  }
}
