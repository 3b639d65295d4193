// Which character to show when one cannot be loaded and nothing is on the stage yet.

export const LAST_RESORT = "vask.miso";
export const DEFAULT_CHARACTER = "vask.miso3d";
export const FALLBACK_MESSAGE = "That character could not be loaded, so the default one is shown.";

/** Any character falls back to the default, the default to the last resort, the last resort to nothing. */
export function fallbackId(id: string): string | null {
  if (id === LAST_RESORT) return null;
  if (id === DEFAULT_CHARACTER) return LAST_RESORT;
  return DEFAULT_CHARACTER;
}

export const STALLED_MESSAGE = "That character took too long to load.";

/**
 * The error the page reports once the back end has started it again because the character `stalled`
 * never showed, with `shown` chosen in its place: shown the page's own fallback, it reads as one.
 */
export function stalledLoadError(stalled: string, shown: string, translate: (text: string) => string): string {
  const message = translate(STALLED_MESSAGE);
  return shown === fallbackId(stalled) ? `${translate(FALLBACK_MESSAGE)} ${message}` : message;
}
