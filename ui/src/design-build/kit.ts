// The designer kit: turns a design into a complete VRM 1.0 model (GLB bytes). Loaded only when a
// design is built; the design model itself is "./index".
import { cleanName, designId, normalizeDesign, type DesignSpec } from "./design-model";
import { PALETTE_KEYS, vaskExtras, type PaletteKey } from "./extras";
import { buildGeometry } from "./geometry/build";
import { GlbWriter } from "./glb-writer";
import type { KitMaterial, KitModel } from "./kit-types";
import { designMaterials, kitExpressions } from "./materials";

export { GlbWriter, KIT_PRESET_EXPRESSIONS } from "./glb-writer";
export type * from "./kit-types";

export const PRODUCT_NAME = "Vellora";
/** The VRM 1.0 licence document. */
export const VRM_LICENSE_URL = "https://vrm.dev/licenses/1.0/";
const DESIGN_NOTICE = "Made with the Vellora character designer; Vellora's users may use this model.";

export interface KitModelOptions {
  id: string;
  name: string;
  description?: string;
  copyright?: string;
  /** The model's materials; the design's 21 by default. */
  materials?: KitMaterial[];
  /** Draws a kit material with another of the model's materials. */
  materialFor?: (material: string) => string;
  paletteKeys?: readonly PaletteKey[];
  /** The design stored in the extras; none for models that are not a user's design. */
  design?: DesignSpec | null;
}

/** The writer's input for a design: geometry, materials, expressions, meta and extras. */
export function buildKitModel(spec: DesignSpec, options: KitModelOptions): KitModel {
  const geometry = buildGeometry(spec, options.materialFor);
  return {
    bones: geometry.bones,
    materials: options.materials ?? designMaterials(spec),
    meshes: geometry.meshes,
    expressions: kitExpressions(),
    springs: geometry.springs,
    meta: {
      name: options.name,
      version: "1.0.0",
      authors: [PRODUCT_NAME],
      copyright: options.copyright ?? DESIGN_NOTICE,
      licenseUrl: VRM_LICENSE_URL,
    },
    eyes: geometry.eyes,
    extras: kitExtras(spec, options),
  };
}

function kitExtras(spec: DesignSpec, options: KitModelOptions): Record<string, unknown> {
  return vaskExtras({
    id: options.id,
    description: options.description ?? "",
    spec,
    paletteKeys: options.paletteKeys ?? PALETTE_KEYS,
    design: options.design ?? null,
  });
}

export interface BuiltDesign {
  id: string;
  name: string;
  bytes: Uint8Array;
}

/** A normalised design with the name its model gets (its own, or else the fallback) and the id that follows. */
export interface NamedDesign {
  design: DesignSpec;
  id: string;
  name: string;
}

export function nameDesign(spec: DesignSpec, fallbackName: string): NamedDesign {
  const design = normalizeDesign(spec);
  const name = design.name || cleanName(fallbackName);
  return { design, id: designId(name), name };
}

function modelOptions({ design, id, name }: NamedDesign): KitModelOptions {
  return { id, name, design: { ...design, name } };
}

/** The root extras of the model a design is built into. */
export function designExtras(named: NamedDesign): Record<string, unknown> {
  return kitExtras(named.design, modelOptions(named));
}

/** The model of a named design as GLB bytes. */
export function writeDesign(named: NamedDesign): Uint8Array {
  return GlbWriter.write(buildKitModel(named.design, modelOptions(named)));
}

/**
 * Builds a design as a VRM model, named after the design or else the fallback name. Pure and
 * synchronous: saving the bytes is the caller's.
 */
export function buildDesign(spec: DesignSpec, fallbackName: string): BuiltDesign {
  const named = nameDesign(spec, fallbackName);
  return { id: named.id, name: named.name, bytes: writeDesign(named) };
}
