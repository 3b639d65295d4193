// Picture page for designed and built-in 3D characters: builds a design with the kit (or fetches a
// built-in model), loads it with three-vrm, wears the slot defaults of its extras, and renders one
// frame from a chosen side with chosen expression weights.
import { AmbientLight, DirectionalLight, PerspectiveCamera, Scene, WebGLRenderer } from "three";
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import { VRMLoaderPlugin, type VRM } from "@pixiv/three-vrm";
import { buildDesign } from "../../src/design-build/kit";
import { normalizeDesign } from "../../src/design-build";

export interface Shot {
  /** Degrees round the character, 0 = from the front, positive toward its left. */
  yaw: number;
  framing: "full" | "face";
  expressions?: Record<string, number>;
}

interface DesignShots {
  /** Loads a design spec or a model address; resolves to the model's expression names. */
  load(source: { spec?: unknown; url?: string }): Promise<string[]>;
  /** Renders one frame and returns it as a PNG data address. */
  render(shot: Shot, size: number): string;
}
declare global {
  interface Window {
    designShots: DesignShots;
  }
}

interface Slot {
  default: string;
  variants: { id: string; nodes: string[] }[];
}

const renderer = new WebGLRenderer({ alpha: true, antialias: false, preserveDrawingBuffer: true });
renderer.setPixelRatio(1);
document.body.replaceChildren(renderer.domElement);
const scene = new Scene();
scene.add(new AmbientLight(0xffffff, 1.2));
const sun = new DirectionalLight(0xffffff, 2.2);
sun.position.set(0.6, 1.6, 2.2);
scene.add(sun);
const camera = new PerspectiveCamera(20, 1, 0.05, 50);
let vrm: VRM | null = null;

function wearDefaults(model: VRM, slots: Slot[]): void {
  for (const slot of slots) {
    const all = slot.variants.flatMap((v) => v.nodes);
    const shown = slot.variants.find((v) => v.id === slot.default)?.nodes ?? [];
    for (const name of all) {
      const object = model.scene.getObjectByName(name);
      if (object) object.visible = shown.includes(name);
    }
  }
}

window.designShots = {
  async load(source) {
    const bytes = source.url
      ? new Uint8Array(await (await fetch(source.url)).arrayBuffer())
      : buildDesign(normalizeDesign(source.spec), "My character").bytes;
    const loader = new GLTFLoader();
    loader.register((parser) => new VRMLoaderPlugin(parser));
    const gltf = await loader.parseAsync(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer, "");
    // The old model is left undisposed so that its compiled shader programs serve the next one.
    if (vrm) scene.remove(vrm.scene);
    vrm = gltf.userData.vrm as VRM;
    const extras = (gltf.parser.json as { extras?: { vask?: { slots?: Slot[] } } }).extras;
    wearDefaults(vrm, extras?.vask?.slots ?? []);
    scene.add(vrm.scene);
    return vrm.expressionManager?.expressions.map((e) => e.expressionName) ?? [];
  },
  render(shot, size) {
    if (!vrm) throw new Error("no model loaded");
    renderer.setSize(size, size);
    const manager = vrm.expressionManager;
    for (const e of manager?.expressions ?? []) manager?.setValue(e.expressionName, shot.expressions?.[e.expressionName] ?? 0);
    vrm.update(0);
    const [y, radius] = shot.framing === "face" ? [0.76, 0.25] : [0.64, 0.68];
    const distance = radius / Math.tan((10 * Math.PI) / 180);
    const a = (shot.yaw * Math.PI) / 180;
    camera.position.set(Math.sin(a) * distance, y + 0.05, Math.cos(a) * distance);
    camera.lookAt(0, y, 0);
    renderer.render(scene, camera);
    return renderer.domElement.toDataURL("image/png");
  },
};
document.documentElement.dataset.ready = "1";
