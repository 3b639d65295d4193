// Small packages that cost far more than their size to draw or to read, for the loader's tests and
// the real application's: written here, never checked in.
import { zipSync } from "fflate";
import { json, manifest, nestedUses, rig } from "./documents";
import { solidPng } from "./pictures";

const utf8 = (text: string) => new TextEncoder().encode(text);

/** The archive of a package whose rig is `rig()` changed by `change`, with more files. */
export function packageOf(id: string, change: (r: Record<string, any>) => void, more: Record<string, Uint8Array>): Uint8Array {
  const r = rig();
  change(r);
  return zipSync(
    { "manifest.json": json({ ...manifest(), id, name: id }), "rig.json": json(r), ...more },
    { level: 9 },
  );
}

/** One part picture whose <use> references nest `depth` deep, `fan` per level. */
export function nestedUsePackage(id: string, depth: number, fan: number): Uint8Array {
  return packageOf(id, (r) => r.parts.forEach((p: { image: string }) => (p.image = "parts/body.svg")), {
    "parts/body.svg": utf8(nestedUses(depth, fan)),
  });
}

/** `count` parts, each with a picture of its own: one-colour PNGs of `side` × `side` pixels. */
export function manyPicturesPackage(id: string, count: number, side: number): Uint8Array {
  const pictures: Record<string, Uint8Array> = {};
  for (let i = 0; i < count; i++) pictures[`parts/p${i}.png`] = solidPng(side, side, [i & 0xff, (i * 37) & 0xff, 200]);
  return packageOf(
    id,
    (r) => {
      r.parts = Array.from({ length: count }, (_, i) => ({ id: `p${i}`, bone: "root", image: `parts/p${i}.png`, rect: [0, 0, 400, 400], z: i }));
    },
    pictures,
  );
}

/**
 * The text of a rig.json with `keys` more keys: in one object, or in a list of objects of `perObject`
 * keys each. Written as text: building such objects first would take seconds itself.
 */
export function manyKeysRig(keys: number, perObject = keys): string {
  const objects: string[] = [];
  for (let from = 0; from < keys; from += perObject) {
    const members: string[] = [];
    for (let k = from; k < Math.min(keys, from + perObject); k++) members.push(`"k${k}":${k % 10}`);
    objects.push(`{${members.join(",")}}`);
  }
  return JSON.stringify({ ...rig(), notes: [] }).replace('"notes":[]', `"notes":[${objects.join(",")}]`);
}
