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
