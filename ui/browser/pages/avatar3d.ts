// Picture page for 3D characters: loads a VRM model through the real avatar3d module, poses it with
// its own mixer, hand controller and arm solver, and draws one frame with WebGL.
import { normalizeConfig, type Look } from "../../src/bridge";
import { buildAvatar3D, loadAvatar3D, parseAvatar3D, parseVaskExtras, type Avatar3D } from "../../src/avatar3d";
import { normalizeDesign } from "../../src/design-build";
import { designExtras, nameDesign, writeDesign } from "../../src/design-build/kit";

export interface Pose3D {
  /** Seconds of idle life before the picture. */
  idle?: number;
  /** Keys held down for the last half second. */
  keys?: string[];
  /** Gamepad buttons held. */
  pad?: string[];
  expression?: string;
  motion?: string;
  motionAt?: number;
  look?: Look;
  settings?: Record<string, unknown>;
}

/** How a built-in character is pictured in its thumbnail: idle at its desk with keyboard and mouse. */
export const THUMBNAIL_POSE: Pose3D = { idle: 0.5 };
export const THUMBNAIL_SIZE = 320;

interface Stage3D {
  /** Shows a model from a URL or from bytes; resolves to the character's state report. */
  show(source: string | number[], size: number, pose: Pose3D): Promise<ReturnType<Avatar3D["state"]>>;
  /** Draws a model as its thumbnail and returns the picture as a PNG data URL. */
  thumbnail(source: string | number[]): Promise<string>;
  /** Shows a design (a `DesignSpec`, normalised) as the avatar window shows a design's model. */
  design(spec: unknown, size: number, pose: Pose3D): Promise<ReturnType<Avatar3D["state"]>>;
  /** Shows another design on the current design's model in place, as the avatar window's preview does. */
  restyle(spec: unknown): ReturnType<Avatar3D["state"]>;
  /** Shows another design's new model on the renderer and desk of the current one, as the preview does. */
  rebuild(spec: unknown, size: number, pose: Pose3D): Promise<ReturnType<Avatar3D["state"]>>;
  /** The current character's picture as a PNG data URL. */
  snapshot(): string;
  /** The share of a picture's pixels that are (nearly) opaque. */
  coverage(url: string): Promise<number>;
  /** The share of pixels that differ clearly between two pictures (data URLs or paths) of one size. */
  difference(a: string, b: string): Promise<number>;
  readonly current: Avatar3D | null;
}
declare global {
  interface Window {
    stage3d: Stage3D;
  }
}

let current: Avatar3D | null = null;
const stage = document.getElementById("stage") as HTMLDivElement;

function run(avatar: Avatar3D, seconds: number): void {
  for (let i = 0; i < Math.round(seconds * 60); i++) avatar.update(1 / 60);
}

/** Lays the character out at the size and brings it into the pose. */
function bringIntoPose(avatar: Avatar3D, size: number, pose: Pose3D): void {
  avatar.layout(size, size, 1);
  run(avatar, pose.idle ?? 0.5);
  if (pose.expression) {
    avatar.command({ type: "expression", id: pose.expression });
    run(avatar, 0.6);
  }
  for (const name of pose.pad ?? []) avatar.input({ t: "gb", name, down: true });
  for (const code of pose.keys ?? []) avatar.input({ t: "k", code, down: true });
  if ((pose.keys ?? []).length + (pose.pad ?? []).length > 0) run(avatar, 0.5);
  if (pose.motion) {
    avatar.command({ type: "motion", id: pose.motion });
    run(avatar, pose.motionAt ?? 0.5);
  }
  avatar.render();
}

const designBytes = (spec: unknown) => Array.from(writeDesign(nameDesign(normalizeDesign(spec), "My character")));

window.stage3d = {
  get current() {
    return current;
  },
  async show(source, size, p) {
    const bytes = typeof source === "string" ? new Uint8Array(await (await fetch(source)).arrayBuffer()) : new Uint8Array(source);
    current?.dispose();
    current = null;
    stage.style.width = `${size}px`;
    stage.style.height = `${size}px`;
    const avatar = await loadAvatar3D("picture", bytes, normalizeConfig({ ...p.settings }), p.look ?? null, stage);
    current = avatar;
    bringIntoPose(avatar, size, p);
    return avatar.state();
  },
  design(spec, size, p) {
    return this.show(designBytes(spec), size, p);
  },
  restyle(spec) {
    const avatar = current as Avatar3D;
    const named = nameDesign(normalizeDesign(spec), "My character");
    avatar.restyle("picture", named.name, parseVaskExtras(designExtras(named).vask));
    avatar.render();
    return avatar.state();
  },
  async rebuild(spec, size, p) {
    const previous = current as Avatar3D;
    const parsed = await parseAvatar3D(new Uint8Array(designBytes(spec)));
    const avatar = buildAvatar3D(parsed, "picture", normalizeConfig({ ...p.settings }), p.look ?? null, stage, { loan: previous.lend() });
    current = avatar;
    bringIntoPose(avatar, size, p);
    previous.dispose();
    return avatar.state();
  },
  async thumbnail(source) {
    await this.show(source, THUMBNAIL_SIZE, THUMBNAIL_POSE);
    return this.snapshot();
  },
  snapshot() {
    const avatar = current as Avatar3D;
    // Read in the same task as the drawing, before the buffer is handed to the compositor.
    avatar.render();
    return avatar.canvas.toDataURL("image/png");
  },
  async coverage(url) {
    const p = await pixels(url);
    let opaque = 0;
    for (let i = 3; i < p.data.length; i += 4) if (p.data[i] > 200) opaque++;
    return opaque / (p.width * p.height);
  },
  async difference(a, b) {
    const [pa, pb] = await Promise.all([pixels(a), pixels(b)]);
    if (pa.width !== pb.width || pa.height !== pb.height) return 1;
    let differing = 0;
    for (let i = 0; i < pa.data.length; i += 4) {
      let d = 0;
      for (let k = 0; k < 4; k++) d += Math.abs(pa.data[i + k] - pb.data[i + k]);
      if (d > 48) differing++;
    }
    return differing / (pa.width * pa.height);
  },
};

async function pixels(url: string): Promise<ImageData> {
  const image = await createImageBitmap(await (await fetch(url)).blob(), { premultiplyAlpha: "none", colorSpaceConversion: "none" });
  const canvas = new OffscreenCanvas(image.width, image.height);
  const ctx = canvas.getContext("2d") as OffscreenCanvasRenderingContext2D;
  ctx.drawImage(image, 0, 0);
  return ctx.getImageData(0, 0, image.width, image.height);
}
document.documentElement.dataset.ready = "1";
