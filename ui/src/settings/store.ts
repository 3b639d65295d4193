// The settings window's one store: the settings document, the avatar's last state report, the
// account and the page shown, with the operations the pages call. Pages never keep their own copy
// of the settings: they read `config` and write through `patch`.

import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";
import {
  DEFAULT_CONFIG,
  EVENTS,
  emitEvent,
  getAccount,
  getConfig,
  invokeCommand,
  listenEvent,
  normalizeConfig,
  onAccount,
  onConfig,
  setConfig,
  type AccountInfo,
  type Config,
} from "../bridge";
import type { CharacterCommand, StateReport } from "../avatar/types";
import { PatchQueue, type Patch } from "./patch-queue";

export interface SettingsState {
  /** The first settings, state report and account have arrived. */
  ready: boolean;
  /** The normalised settings: the last document received, with the patches not yet answered on top. */
  config: Config;
  /** The last settings document the back end sent, without the patches on their way. */
  saved: Config;
  avatar: StateReport | null;
  account: AccountInfo | null;
  page: string;
  go(page: string): void;
  /** Queues a patch of whole top-level values; the page shows it at once and keeps it unless refused. */
  patch(patch: Patch): void;
  /** Sends a character command to the avatar window. */
  send(command: CharacterCommand): void;
  /** Takes the account a command answered with. */
  setAccount(account: AccountInfo): void;
}

/** What the store needs of the back end (the page bridge in the application). */
export interface SettingsBackend {
  setConfig(patch: Patch): Promise<Config>;
  emitEvent(event: string, payload: unknown): Promise<void>;
  getConfig(): Promise<Config>;
  getAccount(): Promise<AccountInfo>;
  invokeCommand<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  onConfig(handler: (config: Config) => void): Promise<() => void>;
  onAccount(handler: (account: AccountInfo) => void): Promise<() => void>;
  listenEvent<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void>;
}

export const BRIDGE_BACKEND: SettingsBackend = {
  setConfig,
  emitEvent,
  getConfig,
  getAccount,
  invokeCommand,
  onConfig,
  onAccount,
  listenEvent,
};

export interface SettingsStore extends StoreApi<SettingsState> {
  /** A settings document from the back end (an event or a reply). */
  receiveConfig(config: Config): void;
  /** Settles when every queued patch has been answered. */
  patchesSettled(): Promise<void>;
}

export function createSettingsStore(backend: SettingsBackend = BRIDGE_BACKEND): SettingsStore {
  let received: Config = DEFAULT_CONFIG as Config;
  const queue = new PatchQueue(
    (patch) => backend.setConfig(patch).then((config) => receiveConfig(config)),
    () => publish(),
  );

  const store = createStore<SettingsState>()((set) => ({
    ready: false,
    config: received,
    saved: received,
    avatar: null,
    account: null,
    page: "start",
    go: (page) => set({ page }),
    patch: (patch) => queue.push(patch),
    send: (command) => {
      backend.emitEvent(EVENTS.command, command).catch(() => {});
    },
    setAccount: (account) => set({ account }),
  }));

  function publish(): void {
    const pending = queue.pending();
    store.setState({ saved: received, config: pending ? normalizeConfig({ ...received, ...pending }) : received });
  }

  function receiveConfig(config: Config): void {
    received = config;
    publish();
  }

  return Object.assign(store, { receiveConfig, patchesSettled: () => queue.settled() });
}

export const settingsStore: SettingsStore = createSettingsStore();

/** Reads the settings store; the component re-renders when the selected value changes. */
export function useSettings<T>(selector: (state: SettingsState) => T): T {
  return useStore(settingsStore, selector);
}

/**
 * Follows the back end's settings, state reports, account and update offers, then asks for the
 * current ones; ready turns true once all three answered. A failed request leaves it false.
 */
export async function bootSettings(store: SettingsStore = settingsStore, backend: SettingsBackend = BRIDGE_BACKEND): Promise<void> {
  // The subscriptions go out first, in this order, and the requests right behind them without
  // waiting: the back end takes a page's calls in the order they were made, so no change between
  // an answer and its subscription is missed, and the start costs one round trip.
  const listening = Promise.all([
    backend.onConfig((config) => store.receiveConfig(config)),
    backend.listenEvent<StateReport | null>(EVENTS.state, (avatar) => store.setState({ avatar: avatar ?? null })),
    backend.onAccount((account) => store.setState({ account })),
    backend.listenEvent(EVENTS.update, () => store.setState({ page: "start" })),
  ]);
  const answers = Promise.all([backend.getConfig(), backend.invokeCommand<StateReport | null>("get_state"), backend.getAccount()]);
  await listening;
  const [config, avatar, account] = await answers;
  store.receiveConfig(config);
  store.setState({ avatar: avatar ?? null, account, ready: true });
}

/** The name of the character the avatar window reported, when it reported one. */
export function reportedCharacterName(avatar: StateReport | null): string | null {
  const name = (avatar?.character as { name?: unknown } | null | undefined)?.name;
  return typeof name === "string" && name !== "" ? name : null;
}
