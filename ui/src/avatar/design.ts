// Designs in the avatar window: a design made ready to show (its modules are loaded when a design is
// first shown), and storing a design as an imported character.
import { invokeWithHeaders } from "../bridge";
import type { DesignSpec } from "../design-build";
import type { BuiltDesign } from "../design-build/kit";

export type { BuiltDesign };

/** A design command's design, normalised and named, ready to be restyled onto a shown model or built. */
export interface PreparedDesign {
  readonly spec: DesignSpec;
  readonly id: string;
  readonly name: string;
  /** The "vask" object of the model's root extras. */
  readonly vask: unknown;
  /** Whether the model built for `shown` can show this design in place (see design-change.ts). */
  sameModelAs(shown: DesignSpec): boolean;
  /** Builds the model: synchronous, a few tens of milliseconds. */
  build(): BuiltDesign;
}

/** Prepares the design a design command describes; the fallback name is used when the design has none. */
export async function prepareDesign(spec: unknown, fallbackName: string): Promise<PreparedDesign> {
  const [{ normalizeDesign, sameModel }, kit] = await Promise.all([import("../design-build"), import("../design-build/kit")]);
  const named = kit.nameDesign(normalizeDesign(spec), fallbackName);
  return {
    spec: named.design,
    id: named.id,
    name: named.name,
    vask: kit.designExtras(named).vask,
    sameModelAs: (shown) => sameModel(shown, named.design),
    build: () => ({ id: named.id, name: named.name, bytes: kit.writeDesign(named) }),
  };
}

/** Stores the design's model in the character library under its id and name. */
export function importDesign(design: BuiltDesign): Promise<void> {
  return invokeWithHeaders("import_character", design.bytes, {
    "x-vask-id": design.id,
    "x-vask-name": encodeURIComponent(design.name),
  });
}
