// Designs in the avatar window: the model the designer kit builds (its modules are loaded when a
// design is first built) and storing a design as an imported character.
import { invokeWithHeaders } from "../bridge";
import type { BuiltDesign } from "../design-build/kit";

export type { BuiltDesign };

/** Builds the model a design command describes; the fallback name is used when the design has none. */
export async function buildDesignModel(spec: unknown, fallbackName: string): Promise<BuiltDesign> {
  const [{ normalizeDesign }, { buildDesign }] = await Promise.all([import("../design-build"), import("../design-build/kit")]);
  return buildDesign(normalizeDesign(spec), fallbackName);
}

/** Stores the design's model in the character library under its id and name. */
export function importDesign(design: BuiltDesign): Promise<void> {
  return invokeWithHeaders("import_character", design.bytes, {
    "x-vask-id": design.id,
    "x-vask-name": encodeURIComponent(design.name),
  });
}
