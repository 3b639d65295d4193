// The built-in character index served as /characters/index.json, in the order the pages list them.
export const INDEX = [
  { id: "vask.miso", name: "Miso", file: "vask.miso.vask", kind: "2d" },
  { id: "vask.bolt", name: "Bolt", file: "vask.bolt.vask", kind: "2d" },
  { id: "vask.kuro", name: "Kuro", file: "vask.kuro.vask", kind: "2d" },
  { id: "vask.miso3d", name: "Miso 3D", file: "vask.miso3d.vrm", kind: "3d" },
  { id: "vask.mochi", name: "Mochi", file: "vask.mochi.vrm", kind: "3d" },
  { id: "vask.sumi", name: "Sumi", file: "vask.sumi.vrm", kind: "3d" },
];

/** Two-space indentation, no final line break. */
export const indexJson = () => JSON.stringify(INDEX, null, 2);
