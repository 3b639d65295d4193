import { useCallback, useEffect, useRef, useState } from "react";
import { listCharactersWithFailure, type CharacterEntry } from "../../../bridge";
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
 * come and go with it) or `alsoWhen` changes. A failed listing keeps the list as it was; when the
 * back end's part failed before anything was listed, the built-in characters stand in.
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
      const found = await listCharactersWithFailure();
      if (shown.current) {
        if (found.failure !== null) setFailure(found.failure);
        setList((before) => (found.failure !== null && before.length > 0 ? before : found.entries));
      }
      return found.failure === null ? found.entries : null;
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
