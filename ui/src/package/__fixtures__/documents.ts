// Small, valid package documents that tests copy and break.

export const BODY_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="{{skin}}"/></svg>';

export function manifest(): Record<string, unknown> {
  return { formatVersion: 1, id: "test.cat", name: "Test Cat", author: "Tester", version: "1.0.0" };
}

/** Body with a two-bone arm (shoulder at 100,100; elbow 50 right; forearm 40 long) and a hand. */
export function rig(): Record<string, any> {
  return {
    formatVersion: 1,
    canvas: { width: 400, height: 400 },
    palette: { skin: { label: "Skin", default: "#3366ff" } },
    params: [
      { id: "armRot", min: -180, max: 180, default: 0 },
      { id: "breath", min: 0, max: 1, default: 0 },
    ],
    bones: [
      { id: "root", pivot: [100, 100] },
      { id: "upperArm", parent: "root", pivot: [100, 100], tip: [150, 100] },
      { id: "lowerArm", parent: "upperArm", pivot: [150, 100], tip: [190, 100] },
      { id: "hand", parent: "lowerArm", pivot: [190, 100], tip: [200, 100] },
    ],
    parts: [
      { id: "body", bone: "root", image: "parts/body.svg", rect: [50, 100, 100, 80], z: 0 },
      { id: "upper", bone: "upperArm", image: "parts/body.svg", rect: [100, 95, 50, 10], z: 1 },
      { id: "lower", bone: "lowerArm", image: "parts/body.svg", rect: [150, 95, 40, 10], z: 1 },
    ],
    ik: [{ id: "R", upper: "upperArm", lower: "lowerArm", bend: 1, hand: { bone: "hand", angle: 0 } }],
    scene: { hands: { left: { ik: "R", rest: [150, 150] }, right: { ik: "R", rest: [150, 150] } } },
  };
}

export const json = (v: unknown): Uint8Array => new TextEncoder().encode(JSON.stringify(v));

/** The file map of a valid package, ready to be changed by a test. */
export function files(): Map<string, Uint8Array> {
  return new Map([
    ["manifest.json", json(manifest())],
    ["rig.json", json(rig())],
    ["parts/body.svg", new TextEncoder().encode(BODY_SVG)],
  ]);
}

/** An SVG picture whose <use> references nest `depth` deep, `fan` per level: fan^depth elements drawn. */
export function nestedUses(depth: number, fan: number): string {
  let s = '<svg xmlns="http://www.w3.org/2000/svg"><defs><g id="l0"><rect width="1" height="1"/></g>';
  for (let d = 1; d < depth; d++) s += `<g id="l${d}">${`<use href="#l${d - 1}"/>`.repeat(fan)}</g>`;
  return `${s}</defs><use href="#l${depth - 1}"/></svg>`;
}

/**
 * A valid rig with every list at its limit and every map as full as its references allow (a map
 * names parameters or chains, so it holds at most 200 or 16 entries; the palette 256).
 */
export function fullRig(): Record<string, any> {
  const ids = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);
  const params = ids("p", 200);
  const bones = ids("b", 300);
  const chains = ids("ik", 16);
  const curve = [[0, 0], [1, 1]];
  const map = <T>(keys: string[], value: T) => Object.fromEntries(keys.map((k) => [k, value]));
  return {
    formatVersion: 1,
    canvas: { width: 4096, height: 4096 },
    palette: map(ids("c", 256), { label: "Colour", default: "#336699" }),
    params: params.map((id) => ({ id, label: id, group: "g", min: -1, max: 1, default: 0 })),
    bones: bones.map((id, i) => ({ id, ...(i ? { parent: bones[i - 1] } : {}), pivot: [i, i], tip: [i + 1, i] })),
    parts: ids("part", 400).map((id, i) => ({
      id,
      bone: bones[i % 300],
      image: "parts/body.svg",
      rect: [i, i, 10, 10],
      z: i,
      mesh: [2, 2],
      pivot: [i, i],
      opacity: 1,
      ...(i < 64 ? { slot: "s0", variant: `v${i}` } : {}),
    })),
    bindings: Array.from({ length: 4000 }, (_, i) => ({
      param: params[i % 200],
      target: i % 2 ? { bone: bones[i % 300], prop: "rotation" } : { part: `part${i % 400}`, prop: "bendX" },
      curve,
      mode: "add",
    })),
    ik: chains.map((id, c) => ({ id, upper: bones[2 * c + 1], lower: bones[2 * c + 2], bend: 1, hand: { bone: bones[2 * c + 3], angle: 0 } })),
    physics: bones.slice(200, 264).map((bone) => ({ bone, stiffness: 100, damping: 10, maxAngle: 30, gravity: 0 })),
    slots: ids("s", 32).map((id) => ({ id, label: id, variants: ids("v", 64).map((v) => ({ id: v, label: v })), default: "v0" })),
    expressions: ids("e", 64).map((id) => ({ id, label: id, values: map(params, 0.5) })),
    motions: ids("m", 64).map((id) => ({ id, label: id, duration: 1, loop: true, tracks: map(params, curve), ik: map(chains, curve) })),
    scene: { hands: { left: { ik: chains[0], rest: [0, 0] }, right: { ik: chains[1], rest: [0, 0] } } },
  };
}
