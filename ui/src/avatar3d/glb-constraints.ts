// VRM node constraints as three-vrm builds them. Every frame each walks the ancestors of what it
// follows (an aim constraint also those of its own node's parent), bringing up to date first the
// constraints on them; three-vrm gives up on a model where that leads back to where it started.
import { extensionsUsed } from "./glb-extensions";
import { isObject, path, reference, refuse, type Json } from "./glb-json";
import type { SceneInfo } from "./glb-scene";
import { add, type GlbTotals } from "./glb-totals";

const CONSTRAINT = "VRMC_node_constraint";
/** The versions three-vrm reads; it passes over a constraint of any other. */
const VERSIONS = new Set<unknown>(["1.0", "1.0-beta"]);
/** The kinds in the order three-vrm looks for them: the first one given is the constraint. */
const KINDS = ["roll", "aim", "rotation"] as const;

interface Constraint {
  node: number;
  /** Nodes whose constraints must be brought up to date first: each with its ancestors. */
  follows: number[];
}

/** Adds the frame and setup work of the constraints, and refuses constraints that depend on each other in a loop. */
export function readConstraints(doc: Json, scene: SceneInfo, totals: GlbTotals): void {
  const used = extensionsUsed(doc);
  if (used && !used.includes(CONSTRAINT)) return;
  const count = scene.nodes.length;
  const ancestry = (node: number): number[] => {
    const found: number[] = [];
    for (let at = node; at !== -1; at = scene.parent[at]) found.push(at);
    return found;
  };
  const constraints: Constraint[] = [];
  scene.nodes.forEach((node, index) => {
    const extension = path(node, "extensions", CONSTRAINT);
    if (extension == null || !VERSIONS.has(path(extension, "specVersion"))) return;
    const definition = path(extension, "constraint");
    if (!isObject(definition)) refuse("a node constraint is malformed");
    const kind = KINDS.find((k) => definition[k] != null);
    if (!kind) return;
    const source = reference(path(definition, kind, "source"), count, "a constraint's source");
    const parent = scene.parent[index];
    const work = scene.depth[source] + 2 + (kind === "aim" ? 2 * scene.depth[index] : 0);
    add(totals, "constraintWork", work);
    add(totals, "setupWork", work);
    constraints.push({ node: index, follows: [...ancestry(source), ...(kind === "aim" && parent !== -1 ? ancestry(parent) : [])] });
  });
  refuseLoops(constraints, count);
}

/** Depth-first through what each constraint follows: meeting one still being brought up to date is a loop. */
function refuseLoops(constraints: readonly Constraint[], nodes: number): void {
  const on = new Int32Array(nodes).fill(-1);
  constraints.forEach((constraint, index) => (on[constraint.node] = index));
  const state = new Uint8Array(constraints.length); // 0 not yet, 1 under way, 2 done
  for (let start = 0; start < constraints.length; start++) {
    if (state[start] !== 0) continue;
    const stack: { constraint: number; next: number }[] = [{ constraint: start, next: 0 }];
    state[start] = 1;
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      const follows = constraints[top.constraint].follows;
      if (top.next === follows.length) {
        state[top.constraint] = 2;
        stack.pop();
        continue;
      }
      const other = on[follows[top.next++]];
      if (other === -1 || state[other] === 2) continue;
      if (state[other] === 1) refuse("node constraints depend on each other in a loop");
      state[other] = 1;
      stack.push({ constraint: other, next: 0 });
    }
  }
}
