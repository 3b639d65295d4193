import { glbTotals } from "../glb-check";

/** Why the check refuses these bytes, or undefined when it passes them. */
export function glbRefusal(bytes: Uint8Array): string | undefined {
  const totals = glbTotals(bytes);
  return typeof totals === "string" ? totals : undefined;
}
