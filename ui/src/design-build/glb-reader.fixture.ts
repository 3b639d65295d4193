// Reads back what the model writer wrote, for the tests: the two chunks, the JSON document and the
// values of any accessor.
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import { VRMLoaderPlugin, type VRM } from "@pixiv/three-vrm";

export interface Glb {
  json: GltfDocument;
  bin: Uint8Array;
  /** Byte length of the JSON chunk's content, the whole file, and the binary chunk. */
  jsonLength: number;
  totalLength: number;
  binLength: number;
}

/** The parts of the glTF document the tests look at. */
export interface GltfDocument {
  nodes: { name: string; translation?: number[]; children?: number[]; mesh?: number; skin?: number }[];
  meshes: {
    name: string;
    primitives: { attributes: Record<string, number>; indices: number; material: number; targets?: { POSITION: number }[] }[];
    weights?: number[];
    extras?: { targetNames: string[] };
  }[];
  materials: { name: string; alphaMode: string; pbrMetallicRoughness: { baseColorFactor: number[] }; extensions: Record<string, Record<string, unknown>> }[];
  accessors: { bufferView: number; componentType: number; count: number; type: string; min?: number[]; max?: number[] }[];
  bufferViews: { byteOffset: number; byteLength: number; target?: number }[];
  skins: { joints: number[]; inverseBindMatrices: number; skeleton: number }[];
  extras: { vask: Record<string, unknown> };
  extensions: { VRMC_vrm: Record<string, any>; VRMC_springBone: { springs: { name: string; joints: Record<string, unknown>[] }[] } };
  [key: string]: unknown;
}

export function readGlb(bytes: Uint8Array): Glb {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const jsonLength = view.getUint32(12, true);
  const binLength = view.getUint32(20 + jsonLength, true);
  return {
    json: JSON.parse(new TextDecoder().decode(bytes.subarray(20, 20 + jsonLength))),
    bin: bytes.subarray(28 + jsonLength, 28 + jsonLength + binLength),
    jsonLength,
    totalLength: view.getUint32(8, true),
    binLength,
  };
}

const COMPONENTS: Record<string, number> = { SCALAR: 1, VEC3: 3, VEC4: 4, MAT4: 16 };

/** An accessor's values, one array per element. */
export function accessorValues(glb: Glb, index: number): number[][] {
  const a = glb.json.accessors[index];
  const view = glb.json.bufferViews[a.bufferView];
  const start = glb.bin.byteOffset + view.byteOffset;
  const n = COMPONENTS[a.type];
  const data =
    a.componentType === 5126
      ? new Float32Array(glb.bin.buffer.slice(start, start + 4 * n * a.count))
      : a.componentType === 5125
        ? new Uint32Array(glb.bin.buffer.slice(start, start + 4 * n * a.count))
        : new Uint16Array(glb.bin.buffer.slice(start, start + 2 * n * a.count));
  return Array.from({ length: a.count }, (_, i) => Array.from(data.subarray(n * i, n * i + n)));
}

/** Loads a GLB with three's glTF loader and the VRM plug-in, as the 3D stage does. */
export async function loadVrm(bytes: Uint8Array): Promise<VRM> {
  const loader = new GLTFLoader();
  loader.register((parser) => new VRMLoaderPlugin(parser));
  const gltf = await loader.parseAsync(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer, "");
  return gltf.userData.vrm as VRM;
}
