// Instanced meshes (EXT_mesh_gpu_instancing), which the loader reads whether or not the file lists
// the extension: a node with instance attributes draws each primitive of its mesh once per instance,
// every frame, and the loader keeps a matrix of 64 bytes per instance and primitive.
import type { Accessor } from "./glb-accessors";
import { entries, isObject, optionalReference, path, reference, refuse, type Json } from "./glb-json";
import { GLB_TOTALS } from "./glb-totals";

const INSTANCING = "EXT_mesh_gpu_instancing";
/** The loader instances a mesh only when every primitive draws triangles (mode 4, 5 or 6, or none given). */
const TRIANGLES = new Set<unknown>([undefined, 4, 5, 6]);
/** Bytes of the matrix the loader keeps for each instance of each primitive. */
export const INSTANCE_MATRIX_BYTES = 64;

/**
 * Per node the instances its mesh is drawn as (1 when it is not instanced). The attributes must name
 * accessors of one count (the loader takes the first one's count and reads every attribute that
 * far) holding finite numbers.
 */
export function readInstancing(doc: Json, accessors: readonly Accessor[], refuseNonFinite: (accessor: Accessor, what: string) => void): Float64Array {
  const nodes = entries(doc, "nodes", GLB_TOTALS.nodes);
  const meshes = entries(doc, "meshes", GLB_TOTALS.meshes);
  const instances = new Float64Array(nodes.length).fill(1);
  nodes.forEach((node, index) => {
    const extension = path(node, "extensions", INSTANCING);
    const mesh = optionalReference(node.mesh, meshes.length, "a node's mesh");
    if (!extension || mesh === undefined) return;
    const attributes = path(extension, "attributes");
    if (!isObject(attributes)) refuse("instancing without attributes");
    const primitives = entries(meshes[mesh], "primitives", GLB_TOTALS.primitives);
    const names = Object.keys(attributes);
    if (names.length === 0 || !primitives.every((primitive) => TRIANGLES.has(primitive.mode))) return;
    const counts = names.map((name) => {
      const accessor = accessors[reference(attributes[name], accessors.length, "an instance attribute")];
      refuseNonFinite(accessor, "an instance attribute");
      return accessor.count;
    });
    if (counts.some((count) => count !== counts[0])) refuse("instance attributes of different counts");
    instances[index] = counts[0];
  });
  return instances;
}
