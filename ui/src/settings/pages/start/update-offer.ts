// What the start page offers from an "update_check" answer.

export interface UpdateOffer {
  version: string;
  notes: string;
  /** Installed by hand from the download page instead of by the app. */
  manual: boolean;
}

/** The offer of an answer that says an update is available and names its version; else null. */
export function updateOffer(answer: unknown): UpdateOffer | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { available, version, notes, manual } = answer as Record<string, unknown>;
  if (available !== true || typeof version !== "string" || version === "") return null;
  return { version, notes: typeof notes === "string" ? notes : "", manual: manual === true };
}
