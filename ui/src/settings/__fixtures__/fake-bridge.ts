// A stand-in for the page bridge in jsdom tests: commands answered by the test, events delivered by
// the test, the settings document kept in memory the way the back end keeps it.
import type * as Bridge from "../../bridge";

type Handler = (payload: unknown) => void;
export type Answer = (args: Record<string, unknown>) => unknown;

export interface FakeBackEnd {
  stored: Record<string, unknown>;
  account: Bridge.AccountInfo;
  answers: Map<string, Answer>;
  calls: [string, Record<string, unknown>][];
  listeners: Map<string, Set<Handler>>;
  /** Delivers an event to the page, as the back end does. */
  deliver(event: string, payload: unknown): void;
  reset(): void;
}

export function makeFakeBackEnd(): FakeBackEnd {
  const fake: FakeBackEnd = {
    stored: {},
    account: { signedIn: false, email: "", device: "test" },
    answers: new Map(),
    calls: [],
    listeners: new Map(),
    deliver(event, payload) {
      for (const handler of [...(fake.listeners.get(event) ?? [])]) handler(payload);
    },
    reset() {
      fake.stored = {};
      fake.account = { signedIn: false, email: "", device: "test" };
      fake.answers.clear();
      fake.calls.length = 0;
      fake.listeners.clear();
    },
  };
  return fake;
}

/** The bridge module with every back-end call going to `fake`. */
export function fakeBridgeModule(real: typeof Bridge, fake: FakeBackEnd): typeof Bridge {
  const invokeCommand = async (command: string, args: Record<string, unknown> = {}) => {
    fake.calls.push([command, args]);
    if (command === "get_config") return fake.stored;
    if (command === "get_account") return fake.account;
    if (command === "get_state" && !fake.answers.has(command)) return null;
    if (command === "set_config") {
      fake.stored = { ...fake.stored, ...(args.patch as Record<string, unknown>) };
      fake.deliver(real.EVENTS.config, fake.stored);
      return fake.stored;
    }
    const answer = fake.answers.get(command);
    if (!answer) throw `"${command}" needs the desktop app.`;
    return answer(args);
  };
  const listenEvent = async (event: string, handler: Handler) => {
    let set = fake.listeners.get(event);
    if (!set) fake.listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => set.delete(handler);
  };
  const listCharactersWithFailure = async (): Promise<Bridge.CharacterList> => {
    try {
      return { entries: (await invokeCommand("list_characters")) as Bridge.CharacterEntry[], failure: null };
    } catch (error) {
      return { entries: [], failure: String(error) };
    }
  };
  return {
    ...real,
    isDesktop: true,
    invokeCommand: invokeCommand as typeof real.invokeCommand,
    listenEvent: listenEvent as typeof real.listenEvent,
    emitEvent: async (event: string, payload: unknown) => fake.deliver(event, payload),
    getConfig: async () => real.normalizeConfig(await invokeCommand("get_config")),
    setConfig: async (patch: Record<string, unknown>) => real.normalizeConfig(await invokeCommand("set_config", { patch })),
    onConfig: (handler) => listenEvent(real.EVENTS.config, (payload) => handler(real.normalizeConfig(payload))),
    getAccount: async () => (await invokeCommand("get_account")) as Bridge.AccountInfo,
    onAccount: (handler) => listenEvent(real.EVENTS.account, (payload) => handler(payload as Bridge.AccountInfo)),
    // Characters: the whole list (built-in ones included) and the files come from the test's answers.
    // A failing list_characters counts as an empty list, as in the bridge.
    listCharacters: async () => (await listCharactersWithFailure()).entries,
    listCharactersWithFailure,
    readCharacter: async (id: string) => (await invokeCommand("read_character", { id })) as Uint8Array,
    importCharacter: async (bytes: Uint8Array, id: string, name: string) => {
      await invokeCommand("import_character", { id, name, size: bytes.length });
    },
    removeCharacter: async (id: string) => {
      await invokeCommand("remove_character", { id });
    },
  };
}
