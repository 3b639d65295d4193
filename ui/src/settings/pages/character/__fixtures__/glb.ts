// Small GLB files for the import and reopen tests: a JSON chunk (padded to four bytes) and an
// optional binary chunk, or a header that lies about its JSON length.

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

// The loader shows a model's scene: an import without one would be refused.
const SCENE = { scene: 0, scenes: [{ nodes: [] }] };

export const vrm1 = (meta: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
  glb({ asset: { version: "2.0" }, ...SCENE, extensions: { VRMC_vrm: { specVersion: "1.0", meta } }, ...extra });

export const vrm0 = (meta: Record<string, unknown>) => glb({ asset: { version: "2.0" }, ...SCENE, extensions: { VRM: { meta } } });
