// Storing a character's look. The page's copy of the settings can lag behind a change the settings
// window just made (another character's look, a removed design), so the look is merged into the
// stored document as it is now, and saves run one after another.
import { invokeCommand, setConfig, type Look } from "../bridge";
import { isObject } from "../bridge/config";

/** The stored looks with `id` set to `look`; other entries are kept exactly as stored. */
export function mergeLook(stored: unknown, id: string, look: Look): Record<string, unknown> {
  const looks: Record<string, unknown> = {};
  if (isObject(stored) && !Array.isArray(stored)) for (const [key, value] of Object.entries(stored)) looks[key] = value;
  looks[id] = { colors: { ...look.colors }, slots: { ...look.slots } };
  return looks;
}

let queue: Promise<unknown> = Promise.resolve();

/** Patches `looks` with this character's look; failures go to the console. */
export function saveLook(id: string, look: Look): Promise<void> {
  const run = async () => {
    const stored = await invokeCommand("get_config");
    const current = isObject(stored) ? stored.looks : undefined;
    await setConfig({ looks: mergeLook(current, id, look) });
  };
  const next = queue.then(run, run).catch((error: unknown) => console.error("vask: could not store the look:", error));
  queue = next;
  return next;
}
