// A 3D character's colours and outfits: its materials grouped by name, recoloured from the palette,
// and the outfit slots whose variants show some of its nodes and hide the rest.
import { Color, type Material, type Mesh, type Object3D } from "three";
import { shadeColor } from "../package/svg";
import type { OutfitSlot } from "./extras";

/** A material with a base colour; toon materials add a shade and an outline colour. */
type Colourable = Material & { color: Color; shadeColorFactor?: unknown; outlineColorFactor?: unknown; isOutline?: boolean };

export interface MaterialEntry {
  readonly material: Colourable;
  /** A toon material drawn without shading (its shade colour equals its base colour). */
  readonly flat: boolean;
}

const OUTLINE_SUFFIX = " (Outline)";

function hasColour(material: Material): material is Colourable {
  return (material as { color?: unknown }).color instanceof Color;
}

function colourOf(material: Material, key: "shadeColorFactor" | "outlineColorFactor"): Color | null {
  const value = (material as unknown as Record<string, unknown>)[key];
  return value instanceof Color ? value : null;
}

/**
 * The model's named materials with a base colour, by name, each material once. The outline copy
 * the toon loader makes of a material ("<name> (Outline)") is grouped under its material's name,
 * so that recolouring a name reaches its outline too.
 */
export function collectMaterials(root: Object3D): Map<string, MaterialEntry[]> {
  const byName = new Map<string, MaterialEntry[]>();
  const seen = new Set<Material>();
  root.traverse((node) => {
    const mesh = node as Mesh;
    if (!mesh.isMesh) return;
    for (const material of Array.isArray(mesh.material) ? mesh.material : [mesh.material]) {
      if (seen.has(material) || !material.name || !hasColour(material)) continue;
      seen.add(material);
      const name = material.isOutline && material.name.endsWith(OUTLINE_SUFFIX) ? material.name.slice(0, -OUTLINE_SUFFIX.length) : material.name;
      const shade = colourOf(material, "shadeColorFactor");
      const entry = { material, flat: shade !== null && shade.equals(material.color) };
      const list = byName.get(name);
      if (list) list.push(entry);
      else byName.set(name, [entry]);
    }
  });
  return byName;
}

/** Gives every material of a name the colour c, its shade and its outline a darker one. */
export function recolour(entries: readonly MaterialEntry[] | undefined, c: string): void {
  if (!entries) return;
  const shade = shadeColor(c, -0.26);
  const outline = shadeColor(c, -0.62);
  for (const { material, flat } of entries) {
    material.color.set(c);
    colourOf(material, "shadeColorFactor")?.set(flat ? c : shade);
    colourOf(material, "outlineColorFactor")?.set(outline);
  }
}

/** Outfit slots over the model's nodes. */
export class Wardrobe {
  /** Slot id → the variant worn. */
  readonly worn = new Map<string, string>();

  constructor(
    private readonly root: Object3D,
    readonly slots: readonly OutfitSlot[],
  ) {}

  /** Wears a variant; false, changing nothing, when the slot or the variant does not exist. */
  wear(slotId: string, variantId: string): boolean {
    const slot = this.slots.find((s) => s.id === slotId);
    const variant = slot?.variants.find((v) => v.id === variantId);
    if (!slot || !variant) return false;
    for (const v of slot.variants) for (const name of v.nodes) this.node(name, false);
    for (const name of variant.nodes) this.node(name, true);
    this.worn.set(slot.id, variant.id);
    return true;
  }

  private node(name: string, visible: boolean): void {
    const found = this.root.getObjectByName(name);
    if (found) found.visible = visible;
  }
}
