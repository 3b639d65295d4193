import type { CharacterEntry } from "../../../bridge";

/** The user's saved designs among the listed characters. */
export function savedDesigns(list: readonly CharacterEntry[]): CharacterEntry[] {
  return list.filter((entry) => entry.source === "installed" && entry.id.startsWith("my."));
}
