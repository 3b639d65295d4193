// Small packages that cost far more than their size to draw or to read, for the loader's tests and
// the real application's: written here, never checked in.
import { zipSync } from "fflate";
import { json, manifest, nestedUses, rig } from "./documents";
import { animatedPng, solidPng } from "./pictures";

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

const onCanvas = (body: string) => utf8(`<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400" viewBox="0 0 400 400">${body}</svg>`);
const rectsWith = (attribute: string, count: number) =>
  Array.from({ length: count }, (_, i) => `<rect x="${i % 250}" y="${(i * 7) % 250}" width="150" height="150" ${attribute}/>`).join("");

/**
 * Part pictures that cost the engine far more to draw than their size or element count says, each
 * small enough for the loader's own checks: [what, its path, its bytes].
 */
export const COSTLY_PICTURES: readonly (readonly [string, string, () => Uint8Array])[] = [
  ["turbulence of a million octaves", "parts/x.svg", () => onCanvas('<filter id="f"><feTurbulence numOctaves="1000000" baseFrequency="0.05"/></filter><rect width="400" height="400" filter="url(#f)"/>')],
  ["a convolution of order 1000", "parts/x.svg", () => onCanvas(`<filter id="f"><feConvolveMatrix order="1000" kernelMatrix="${"1 ".repeat(1_000_000)}"/></filter><rect width="400" height="400" fill="red" filter="url(#f)"/>`)],
  ["200 circles dashed every 0.001", "parts/x.svg", () => onCanvas(Array.from({ length: 200 }, (_, i) => `<circle cx="200" cy="200" r="${10 + i}" fill="none" stroke="black" stroke-dasharray="0.001"/>`).join(""))],
  ["3,000 rects, each blurred", "parts/x.svg", () => onCanvas(`<filter id="b"><feGaussianBlur stdDeviation="5"/></filter>${rectsWith('filter="url(#b)"', 3000)}`)],
  ["3,000 rects, each masked", "parts/x.svg", () => onCanvas(`<mask id="m"><rect width="400" height="400" fill="white"/></mask>${rectsWith('mask="url(#m)"', 3000)}`)],
  ["500 rects, each lit", "parts/x.svg", () => onCanvas(`<filter id="l"><feDiffuseLighting surfaceScale="5"><feDistantLight azimuth="45" elevation="45"/></feDiffuseLighting></filter>${rectsWith('filter="url(#l)"', 500)}`)],
  ["a text of 2 MB", "parts/x.svg", () => onCanvas(`<text x="0" y="50" font-size="20">${"Lorem ipsum dolor sit amet ".repeat(77_000)}</text>`)],
  ["a text of 10,500 characters cloned by 300 uses", "parts/x.svg", () => onCanvas(`<defs><text id="t" x="0" y="50" font-size="20">${"abcdefghij".repeat(1050)}</text></defs>${Array.from({ length: 300 }, (_, i) => `<use href="#t" y="${i}"/>`).join("")}`)],
  ["a 4096 × 4096 animated PNG of 10,000 frames", "parts/x.png", () => animatedPng(4096, [200, 80, 40], 10_000)],
  ["markers at every vertex of 5,000 h and v commands", "parts/x.svg", () => onCanvas(`<marker id="k" markerWidth="20" markerHeight="20"><circle cx="5" cy="5" r="5"/></marker><path marker-mid="url(#k)" d="M0 0${" h1 v1".repeat(5000)}"/>`)],
];

/** A package whose one part, over the whole canvas, is `path`. */
export function onePicturePackage(id: string, path: string, bytes: Uint8Array): Uint8Array {
  return packageOf(id, (r) => (r.parts = [{ id: "body", bone: "root", image: path, rect: [0, 0, 400, 400], z: 0 }]), { [path]: bytes });
}
