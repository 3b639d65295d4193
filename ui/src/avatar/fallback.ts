// Which character to show when the chosen one cannot be shown, and what the report then says. Two
// cases: a load that fails, which falls down the chain below; and a character that stopped or crashed
// the page, for which the back end starts the page again with a stand-in named in its address, for
// this run only (the settings keep the choice).
import { CHARACTER_ID } from "../common/character-id";

export const LAST_RESORT = "vask.miso";
export const DEFAULT_CHARACTER = "vask.miso3d";
export const FALLBACK_MESSAGE = "That character could not be loaded, so the default one is shown.";

/** Any character falls back to the default, the default to the last resort, the last resort to nothing. */
export function fallbackId(id: string): string | null {
  if (id === LAST_RESORT) return null;
  if (id === DEFAULT_CHARACTER) return LAST_RESORT;
  return DEFAULT_CHARACTER;
}

/** What the page shows in place of the chosen character. */
export interface StandIn {
  /** The chosen character it stands in for. */
  chosen: string;
  /** The built-in character shown instead, or null when none is left to show. */
  instead: string | null;
  why: "hung" | "crashed";
}

/** The stand-in the page was started with ("?instead=<id or empty>&for=<id>&why=hung|crashed"), if any. */
export function readStandIn(search: string): StandIn | null {
  const query = new URLSearchParams(search);
  const chosen = query.get("for");
  const instead = query.get("instead");
  const why = query.get("why");
  if (chosen === null || !CHARACTER_ID.test(chosen)) return null;
  if (instead === null || (instead !== "" && !CHARACTER_ID.test(instead))) return null;
  if (why !== "hung" && why !== "crashed") return null;
  return { chosen, instead: instead === "" ? null : instead, why };
}

/** The stand-in that applies while `chosen` is the setting: only one given for that very choice. */
export function standInFor(chosen: string, standIn: StandIn | null): StandIn | null {
  return standIn !== null && standIn.chosen === chosen ? standIn : null;
}

type Translate = (text: string, ...values: string[]) => string;

/**
 * The report's error while a stand-in is shown: `chosen` the chosen character's name, `instead` the
 * stand-in's (null when none is left).
 */
export function standInText(why: StandIn["why"], chosen: string, instead: string | null, translate: Translate): string {
  if (instead === null) {
    return why === "hung"
      ? translate("{0} stopped the character page from answering, and no other character is left to show. Your choice is kept and tried again at the next start.", chosen)
      : translate("{0} made the character page crash, and no other character is left to show. Your choice is kept and tried again at the next start.", chosen);
  }
  return why === "hung"
    ? translate("{0} stopped the character page from answering, so {1} is shown for now. Your choice is kept and tried again at the next start.", chosen, instead)
    : translate("{0} made the character page crash, so {1} is shown for now. Your choice is kept and tried again at the next start.", chosen, instead);
}

/** A character's name as a list gives it; its id when the list does not have it. */
export function nameIn(list: readonly { id: string; name?: unknown }[], id: string): string {
  const name = list.find((entry) => entry.id === id)?.name;
  return typeof name === "string" && name !== "" ? name : id;
}
