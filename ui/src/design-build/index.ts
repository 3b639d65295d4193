// The design model and its share code. The kit that builds a model from a design is the separate
// module "./kit", loaded with a dynamic import when a design is first built.
export {
  DESIGN_OPTIONS,
  DESIGN_SHAPE_RANGES,
  DEFAULT_DESIGN,
  DESIGN_PRESETS,
  MAX_NAME_CHARS,
  normalizeDesign,
  designId,
  cleanName,
  type DesignSpec,
  type DesignPreset,
  type DesignChoiceKey,
  type ColorKey,
  type ShapeKey,
} from "./design-model";
export { sameModel } from "./design-change";
export { encodeDesignCode, decodeDesignCode, MAX_SHARE_CODE_LENGTH } from "./share-code";
