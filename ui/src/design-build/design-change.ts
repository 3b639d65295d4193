// Which changes of a design a shown model takes without being built anew: the name, the colours its
// materials carry and the worn headwear, glasses and neckwear, which are slots of the model. The
// eyes' colour is also drawn into the eyes' geometry, so it needs a new model like any change of shape.
import { DESIGN_SHAPE_RANGES, type DesignSpec, type ShapeKey } from "./design-model";

const IN_PLACE: ReadonlySet<string> = new Set(["name", "colors", "headwear", "eyewear", "neckwear", "shape"]);

/** True when the model built for `shown` can show `next` by recolouring and wearing other slots. */
export function sameModel(shown: DesignSpec, next: DesignSpec): boolean {
  for (const key of Object.keys(next) as (keyof DesignSpec)[]) {
    if (!IN_PLACE.has(key) && shown[key] !== next[key]) return false;
  }
  for (const key of Object.keys(DESIGN_SHAPE_RANGES) as ShapeKey[]) if (shown.shape[key] !== next.shape[key]) return false;
  return shown.colors.iris === next.colors.iris;
}
