import type { AccountInfo } from "../../../bridge";

/** The account record of a command's answer, or null when the answer is not one. */
export function asAccountInfo(answer: unknown): AccountInfo | null {
  if (typeof answer !== "object" || answer === null) return null;
  const a = answer as Record<string, unknown>;
  if (typeof a.signedIn !== "boolean") return null;
  return { signedIn: a.signedIn, email: typeof a.email === "string" ? a.email : "", device: typeof a.device === "string" ? a.device : "" };
}

/** At least this many UTF-16 code units for a new account's password. */
export const MIN_NEW_PASSWORD = 10;

export function canRegister(email: string, password: string, busy: boolean): boolean {
  return !busy && email !== "" && password.length >= MIN_NEW_PASSWORD;
}

export function canSignIn(email: string, password: string, busy: boolean): boolean {
  return !busy && email !== "" && password !== "";
}
