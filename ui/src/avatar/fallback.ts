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
