// The updates row of the account page: what "update_check" said and which button that calls for.

export interface UpdateInfo {
  current: string;
  available: boolean;
  version?: string;
  notes?: string | null;
  manual?: boolean;
}

export type UpdatePhase = "idle" | "checking" | "installing";
export type UpdateControl = "download" | "install" | "check";

export function asUpdateInfo(answer: unknown): UpdateInfo | null {
  if (typeof answer !== "object" || answer === null) return null;
  const a = answer as Record<string, unknown>;
  return {
    current: typeof a.current === "string" ? a.current : "",
    available: a.available === true,
    version: typeof a.version === "string" ? a.version : undefined,
    notes: typeof a.notes === "string" ? a.notes : null,
    manual: a.manual === true,
  };
}

/** True when the update has to be installed by hand: marked so, or installing it failed here. */
export function installsByHand(info: UpdateInfo | null, installFailed: boolean): boolean {
  return info?.available === true && (info.manual === true || installFailed);
}

export function updateControl(info: UpdateInfo | null, installFailed: boolean): UpdateControl {
  if (installsByHand(info, installFailed)) return "download";
  if (info?.available === true) return "install";
  return "check";
}
