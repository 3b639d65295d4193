// Telling a 3D model from a package by its first bytes; kept apart from the package reader so that
// the avatar window can decide without loading it.

/** True for a single-file glTF model (a 3D character) rather than a package. */
export function isGlb(bytes: Uint8Array | ArrayBuffer): boolean {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  return b.length > 12 && b[0] === 0x67 && b[1] === 0x6c && b[2] === 0x54 && b[3] === 0x46;
}
