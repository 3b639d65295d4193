// Storing a character's look. The page's copy of the settings can lag behind a change the settings
// window just made (another character's look, a removed design), so the look is merged into the
// stored document as it is now, and saves run one after another.
import { invokeCommand, setConfig, type Config, type Look } from "../bridge";
import { isObject } from "../bridge/config";

/** The stored looks without `id`; other entries are kept exactly as stored. */
export function looksWithout(stored: unknown, id: string): Record<string, unknown> {
  const looks: Record<string, unknown> = {};
  if (isObject(stored) && !Array.isArray(stored)) for (const [key, value] of Object.entries(stored)) if (key !== id) looks[key] = value;
  return looks;
}

/** The stored looks with `id` set to `look`; other entries are kept exactly as stored. */
export function mergeLook(stored: unknown, id: string, look: Look): Record<string, unknown> {
  const looks: Record<string, unknown> = {};
  if (isObject(stored) && !Array.isArray(stored)) for (const [key, value] of Object.entries(stored)) looks[key] = value;
  looks[id] = { colors: { ...look.colors }, slots: { ...look.slots } };
  return looks;
}

let queue: Promise<unknown> = Promise.resolve();

/** Runs one change of the stored looks after the ones before it. */
function queued<T>(change: (storedLooks: unknown) => Promise<T>): Promise<T> {
  const run = async () => {
    const stored = await invokeCommand("get_config");
    return change(isObject(stored) ? stored.looks : undefined);
  };
  const next = queue.then(run, run);
  queue = next.catch(() => undefined);
  return next;
}

/** Patches `looks` with this character's look; failures go to the console. */
export function saveLook(id: string, look: Look): Promise<void> {
  return queued(async (looks) => {
    await setConfig({ looks: mergeLook(looks, id, look) });
  }).catch((error: unknown) => console.error("vask: could not store the look:", error));
}

/**
 * Drops the saved look of `id` (a design saved anew starts from its own colours), patching `extra`
 * in the same write; resolves to the settings that result.
 */
export function forgetLook(id: string, extra: Record<string, unknown> = {}): Promise<Config> {
  return queued((looks) => setConfig({ looks: looksWithout(looks, id), ...extra }));
}
