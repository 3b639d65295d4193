// Fixed limits of the character package format and the standard parameter table.

export const LIMITS = {
  parts: 400,
  bones: 300,
  params: 200,
  bindings: 4000,
  meshCells: 32,
  curvePoints: 64,
  imageBytes: 8_388_608,
  packageBytes: 67_108_864,
  canvas: 4096,
} as const;

/** Further maxima of the rig document and of message reporting. */
export const RIG_MAXIMA = {
  ik: 16,
  physics: 64,
  slots: 32,
  variants: 64,
  expressions: 64,
  motions: 64,
  messagesPerDocument: 50,
  messagesShownOnLoad: 8,
} as const;

/** name: [min, max, default] */
export const STANDARD_PARAMS = {
  headYaw: [-1, 1, 0],
  headPitch: [-1, 1, 0],
  headRoll: [-1, 1, 0],
  bodyLean: [-1, 1, 0],
  bodyBounce: [-1, 1, 0],
  breath: [0, 1, 0],
  eyeOpenL: [0, 1, 1],
  eyeOpenR: [0, 1, 1],
  eyeSmile: [0, 1, 0],
  eyeX: [-1, 1, 0],
  eyeY: [-1, 1, 0],
  browL: [-1, 1, 0],
  browR: [-1, 1, 0],
  mouthOpen: [0, 1, 0],
  mouthSmile: [-1, 1, 0],
  mouthWide: [-1, 1, 0],
  blush: [0, 1, 0],
  fxSweat: [0, 1, 0],
  fxAnger: [0, 1, 0],
} as const satisfies Record<string, readonly [number, number, number]>;

export type StandardParam = keyof typeof STANDARD_PARAMS;

/** Bounds on outside input beyond the format's own table. */
export const INPUT_BOUNDS = {
  /** Entries of a package archive, directories included. */
  entries: 4096,
  /**
   * Pixels a PNG or WebP picture may declare, and the pictures embedded in one SVG picture together:
   * 4096 × 4096, as no part is drawn larger than 4096 on a side.
   */
  picturePixels: 16_777_216,
  /**
   * Pixels the part pictures of one package declare together: four pictures of 4096 × 4096, 256 MB
   * decoded, about two seconds of decoding each time the character is drawn anew.
   */
  packagePixels: 67_108_864,
  /**
   * Elements one SVG picture expands to, every reference followed where it is made (a <use> counts
   * what it clones). WebKitGTK on a busy machine took 2.5 s and 25 MB to draw 10,000 plain elements,
   * and 130 s and 1.2 GB for 100,000 clones; the built-in pictures have at most 13.
   */
  svgElements: 10_000,
  /** Elements the SVG pictures of one package expand to together. */
  packageSvgElements: 40_000,
  /**
   * Entries of one map in rig.json (palette, expression values, motion tracks), and keys of any one
   * object in either document: far above any real rig.
   */
  mapEntries: 256,
  /** Keys of all objects of one document together (a rig with every list and map full has about 85,000). */
  documentKeys: 100_000,
  /** Values of one document: array elements and object members together. */
  documentValues: 500_000,
} as const;
