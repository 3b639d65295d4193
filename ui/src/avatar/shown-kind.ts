// Which kind of character the avatar window showed last, kept in the page's own storage: a window
// that showed a 3D character (or none yet: the default character is 3D) starts loading three.js at
// once, while it reads its settings and the character.

const KEY = "vask.shownKind";

function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** False only when the character shown last was a 2D one. */
export function expectsThreeD(storage: Storage | undefined = pageStorage()): boolean {
  try {
    return storage?.getItem(KEY) !== "2d";
  } catch {
    return true;
  }
}

export function rememberShownKind(kind: "2d" | "3d", storage: Storage | undefined = pageStorage()): void {
  try {
    storage?.setItem(KEY, kind);
  } catch {
    // Without storage the next start simply guesses.
  }
}
