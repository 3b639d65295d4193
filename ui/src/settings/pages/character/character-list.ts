import { useCallback, useEffect, useRef, useState } from "react";
import { listCharacters, type CharacterEntry } from "../../../bridge";
import { errorText } from "../../../bridge/ipc";
import { useSettings } from "../../store";

export interface CharacterListing {
  list: CharacterEntry[];
  /** The last listing's failure, in English; it stays while the page is shown. */
  failure: string | null;
  /** Lists again; settles with the new list, or null when the listing failed. */
  refresh: () => Promise<CharacterEntry[] | null>;
}

/**
 * The characters, listed on first show and again whenever the signed-in state (library characters
 * come and go with it) or `alsoWhen` changes. A failed listing keeps the list as it was.
 */
export function useCharacterList(alsoWhen: unknown = null): CharacterListing {
  const signedIn = useSettings((s) => s.account?.signedIn === true);
  const [list, setList] = useState<CharacterEntry[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );
  const refresh = useCallback(async () => {
    try {
      const found = await listCharacters();
      if (shown.current) setList(found);
      return found;
    } catch (error) {
      if (shown.current) setFailure(errorText(error));
      return null;
    }
  }, []);
  useEffect(() => {
    void refresh();
  }, [signedIn, alsoWhen, refresh]);
  return { list, failure, refresh };
}
