// What the document says of itself before anything in it is read: its glTF version, the extensions
// it uses and requires, and its numbers. The loader gives up on a file that needs a decoder the page
// does not have (Draco, meshopt, Basis Universal), and a number too large for a double (1e400 reads
// as infinity) poses or scales whatever it touches into nothing.
import { isObject, path, refuse, type Json } from "./glb-json";

/** Extensions whose data the page has no decoder for: a file that requires one cannot be shown. */
const UNDECODABLE = ["KHR_draco_mesh_compression", "EXT_meshopt_compression", "KHR_meshopt_compression", "KHR_texture_basisu"];
/** The loader refuses Draco whenever a file lists it, required or not, and fails on a primitive that carries it. */
export const DRACO = "KHR_draco_mesh_compression";
const MESHOPT = ["EXT_meshopt_compression", "KHR_meshopt_compression"];

/** An optional list of extension names. */
function names(doc: Json, key: string): string[] {
  const value = doc[key];
  if (value === undefined) return [];
  if (!Array.isArray(value) || !value.every((name) => typeof name === "string")) refuse(`${key} is not a list of names`);
  return value;
}

/** The extensions the document lists as used, or undefined when it lists none (three-vrm then reads every VRM extension). */
export function extensionsUsed(doc: Json): readonly string[] | undefined {
  return doc.extensionsUsed === undefined ? undefined : names(doc, "extensionsUsed");
}

/** Refuses a document the loader cannot read: glTF before 2.0, or needing a decoder the page lacks. */
export function readExtensions(doc: Json): void {
  const version = path(doc, "asset", "version");
  // The loader compares the version's first character with 2.
  if (typeof version !== "string" || !(Number(version[0]) >= 2)) refuse("the glTF version is not 2 or later");
  const required = names(doc, "extensionsRequired");
  const undecodable = UNDECODABLE.find((name) => required.includes(name));
  if (undecodable) refuse(`the file requires ${undecodable}`);
  if ((extensionsUsed(doc) ?? []).includes(DRACO)) refuse(`the file uses ${DRACO}`);
}

/**
 * A meshopt extension on a buffer view: the loader asks for its buffer before it falls back to the
 * view's own data, and a request for a buffer the file lacks fails where nothing waits for it.
 */
export function readViewExtensions(view: Json, buffers: number): void {
  for (const name of MESHOPT) {
    const extension = path(view, "extensions", name);
    if (extension === undefined) continue;
    const buffer = path(extension, "buffer");
    if (!isObject(extension) || !Number.isInteger(buffer) || (buffer as number) < 0 || (buffer as number) >= buffers) refuse("a compressed buffer view names no buffer");
  }
}

/**
 * Refuses a number the JSON text wrote beyond what a double holds. Extras are the file's own notes,
 * which the loader passes on without reading them.
 */
export function refuseNonFiniteNumbers(doc: Json): void {
  const pending: unknown[] = [doc];
  const visit = (item: unknown) => {
    if (typeof item === "number") {
      if (!Number.isFinite(item)) refuse("a number is too large");
    } else if (typeof item === "object" && item !== null) pending.push(item);
  };
  while (pending.length > 0) {
    const value = pending.pop();
    if (Array.isArray(value)) value.forEach(visit);
    else if (isObject(value)) for (const key in value) if (key !== "extras") visit(value[key]);
  }
}
