// The child process of `LoadProcess`: loads each model it is sent as the avatar window does (check,
// parse, build with a stand-in renderer, first frames) and answers with the outcome, the CPU time,
// the slowest frame and the memory the load took at its peak.
import { readFileSync, writeFileSync } from "node:fs";
import type { BufferAttribute, BufferGeometry, Camera, InterleavedBufferAttribute, Mesh, Object3D, SkinnedMesh } from "three";
import { sniffPictureSize } from "../../package/picture-size";
import { makeAvatar } from "./stage";

export interface LoadRequest {
  bytes: Uint8Array;
  frames: number;
}

export type LoadOutcome = { loaded: true } | { loaded: false; name: string; message: string };

export interface LoadReport {
  outcome: LoadOutcome;
  /** Errors thrown outside the load (in promises it did not wait for), as a page would log them. */
  stray: string[];
  /** CPU time of the check, parse and build, in milliseconds. */
  cpuMs: number;
  /** The slowest of the frames drawn after the build, in milliseconds of CPU time. */
  frameMs: number;
  /** Resident memory the load added at its peak, in megabytes. */
  peakMb: number;
}

const statusKb = (field: string): number => Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(readFileSync("/proc/self/status", "utf8"))?.[1] ?? NaN);
const cpuMs = (): number => {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
};
/**
 * What a WebGL renderer does on the CPU before it draws: world matrices, each skeleton's bone
 * matrices, and the first time it draws an attribute, a copy of its array on the GPU (which a
 * software renderer keeps in memory too), and for a geometry with morph targets, the texture it
 * packs them into.
 */
function cpuRender(scene: Object3D, camera: Camera, uploaded: Map<object, ArrayBufferView>): void {
  scene.updateMatrixWorld();
  camera.updateMatrixWorld();
  const upload = (key: object, copy: () => ArrayBufferView) => void (uploaded.has(key) || uploaded.set(key, copy()));
  scene.traverseVisible((object) => {
    if ((object as SkinnedMesh).isSkinnedMesh) (object as SkinnedMesh).skeleton.update();
    const geometry = (object as Mesh).geometry as BufferGeometry | undefined;
    if (!(object as Mesh).isMesh || !geometry) return;
    for (const attribute of [...Object.values(geometry.attributes), ...(geometry.index ? [geometry.index] : [])]) {
      const array = "data" in attribute ? (attribute as InterleavedBufferAttribute).data.array : (attribute as BufferAttribute).array;
      upload(array, () => array.slice());
    }
    const morphs = Object.values(geometry.morphAttributes);
    const targets = Math.max(0, ...morphs.map((list) => list.length));
    if (targets > 0) upload(geometry, () => new Float32Array(geometry.attributes.position.count * targets * morphs.length * 4).fill(1));
  });
}

// What the page has and the glTF loader reaches for, so that a load gets as far as pictures and
// materials: \`self\`, and a picture decoder. The stand-in decodes nothing: it takes the size a
// picture declares, and refuses bytes that are no picture, as the page's decoder would.
Object.assign(globalThis, {
  self: globalThis,
  createImageBitmap: async (blob: Blob) => {
    const size = sniffPictureSize(new Uint8Array(await blob.arrayBuffer()));
    if (!size) throw new DOMException("The source image could not be decoded.", "InvalidStateError");
    return { width: size.width, height: size.height, close() {} };
  },
});

// A page logs what its promises throw unobserved and goes on; so does this process.
const stray: string[] = [];
const keep = (error: unknown) => void stray.push(error instanceof Error ? `${error.name}: ${error.message}` : String(error));
process.on("unhandledRejection", keep);
process.on("uncaughtException", keep);

const collect = (globalThis as { gc?: () => void }).gc ?? (() => {});

async function load({ bytes, frames }: LoadRequest): Promise<LoadReport> {
  stray.length = 0;
  collect();
  const before = statusKb("VmRSS");
  // Writing 5 starts the peak (VmHWM) afresh at the present size.
  writeFileSync("/proc/self/clear_refs", "5");
  const start = cpuMs();
  let outcome: LoadOutcome = { loaded: true };
  let frameMs = 0;
  let end = start;
  const uploaded = new Map<object, ArrayBufferView>();
  try {
    const { avatar } = await makeAvatar(bytes);
    end = cpuMs();
    try {
      avatar.input({ t: "k", code: "KeyA", down: true });
      for (let i = 0; i < frames; i++) {
        const began = cpuMs();
        avatar.update(1 / 60);
        cpuRender(avatar.scene, avatar.camera, uploaded);
        frameMs = Math.max(frameMs, cpuMs() - began);
      }
    } finally {
      avatar.dispose();
    }
  } catch (error) {
    if (end === start) end = cpuMs();
    outcome = { loaded: false, name: error instanceof Error ? error.name : typeof error, message: error instanceof Error ? error.message : String(error) };
  }
  // What the load left running gets its turn before the report.
  await new Promise((settled) => setTimeout(settled, 0));
  return { outcome, stray: [...stray], cpuMs: end - start, frameMs, peakMb: (statusKb("VmHWM") - before) / 1024 };
}

process.on("message", (request: LoadRequest) => {
  void load(request).then((report) => process.send?.(report));
});
process.send?.("ready");
