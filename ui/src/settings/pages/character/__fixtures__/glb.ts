// Small GLB files for the import and reopen tests: a JSON chunk (padded to four bytes) and an
// optional binary chunk, or a header that lies about its JSON length; and VRM models with a given meta.
import { glb as packGlb, readGlb, writeVrm } from "../../../../avatar3d/__fixtures__/vrm-writer";

export function glb(document: unknown, options: { jsonLength?: number; bin?: Uint8Array; rawJson?: Uint8Array } = {}): Uint8Array {
  let json = options.rawJson ?? new TextEncoder().encode(JSON.stringify(document));
  const padded = new Uint8Array(Math.ceil(json.length / 4) * 4).fill(0x20);
  padded.set(json);
  json = padded;
  const bin = options.bin ?? new Uint8Array(0);
  const total = 12 + 8 + json.length + (bin.length ? 8 + bin.length : 0);
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  view.setUint32(0, 0x46546c67, true);
  view.setUint32(4, 2, true);
  view.setUint32(8, total, true);
  view.setUint32(12, options.jsonLength ?? json.length, true);
  view.setUint32(16, 0x4e4f534a, true);
  out.set(json, 20);
  if (bin.length) {
    view.setUint32(20 + json.length, bin.length, true);
    view.setUint32(24 + json.length, 0x004e4942, true);
    out.set(bin, 28 + json.length);
  }
  return out;
}

/** A model the stage can show (the 3D tests' fixture model) with its VRM 1.0 meta replaced; `extra` replaces top-level keys. */
export function vrm1(meta: Record<string, unknown>, extra: Record<string, unknown> = {}): Uint8Array {
  const { json, body } = readGlb(writeVrm());
  const extension = (json.extensions as Record<string, Record<string, unknown>>).VRMC_vrm;
  // three-vrm refuses a VRM 1.0 meta without this licence.
  extension.meta = { licenseUrl: "https://vrm.dev/licenses/1.0/", ...meta };
  return packGlb({ ...json, ...extra }, body);
}

/** A VRM 0.x model the stage can show, with its meta replaced. */
export function vrm0(meta: Record<string, unknown>): Uint8Array {
  const { json, body } = readGlb(writeVrm({ version: "0.x" }));
  (json.extensions as Record<string, Record<string, unknown>>).VRM.meta = meta;
  return packGlb(json, body);
}
