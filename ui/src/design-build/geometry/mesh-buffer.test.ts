import { expect, test } from "vitest";
import { VertexDeltas } from "./mesh-buffer";
import type { Vec3 } from "./vec";

test("a morph target's deltas read as a Map given the same changes would: first-given order, last value", () => {
  const changes: [number, Vec3][] = [[7, [1, 0, 0]], [2, [0, 1, 0]], [40, [0, 0, 1]], [2, [0, 2, 0]], [0, [3, 3, 3]], [7, [4, 0, 0]]];
  const deltas = new VertexDeltas();
  const map = new Map<number, Vec3>();
  for (const [vertex, delta] of changes) {
    deltas.set(vertex, delta);
    map.set(vertex, delta);
  }
  const visited: [number, Vec3][] = [];
  deltas.forEach((delta, vertex) => visited.push([vertex, delta]));
  expect([...deltas]).toEqual([...map]);
  expect(visited).toEqual([...map.entries()]);
  expect([[...deltas.keys()], [...deltas.values()], deltas.size]).toEqual([[...map.keys()], [...map.values()], map.size]);
  expect([1, 2, 7, 40, 41].map((v) => [deltas.has(v), deltas.get(v)])).toEqual([1, 2, 7, 40, 41].map((v) => [map.has(v), map.get(v)]));
});
