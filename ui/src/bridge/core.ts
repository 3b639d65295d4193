// Commands, events, settings and account for every page, in the desktop application or in the
// browser preview.

import { EVENTS } from "./events";
import { desktopIpc, hasDesktopIpc } from "./ipc";
import { isObject, normalizeConfig, type Config } from "./config";
import { PreviewBus, makePreviewCommands, needsDesktopError, openPreviewChannel } from "./preview";
import { settleWithin } from "../common/patience";

export interface AccountInfo {
  signedIn: boolean;
  email: string;
  device: string;
  /** The saved record is still being read: its key waits for the desktop keyring to be unlocked. */
  waitingForKeyring?: boolean;
  /** A saved record could not be opened at start because its key could not be had. */
  awaitingKey?: boolean;
}

/** True inside the desktop application, false in the browser preview; fixed at load. */
export const isDesktop: boolean = hasDesktopIpc();

const previewBus = new PreviewBus(isDesktop ? null : openPreviewChannel());
const previewCommands = makePreviewCommands((event, payload) => emitEvent(event, payload));

export async function invokeCommand<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  if (isDesktop) return (await desktopIpc().invoke(command, args)) as T;
  const emulate = previewCommands.get(command);
  if (!emulate) throw needsDesktopError(command);
  return emulate(args) as T;
}

/** Sends a raw body with request headers; the command's result is dropped. */
export async function invokeWithHeaders(
  command: string,
  body: Uint8Array | ArrayBuffer,
  headers: Record<string, string>,
): Promise<void> {
  if (!isDesktop) throw needsDesktopError(command);
  await desktopIpc().invoke(command, body, { headers });
}

/**
 * Has the painter program draw a package's part pictures ("draw_pictures"): the job's bytes in, the
 * drawn pixels out (ui/src/package/picture-job.ts has the format). Only the desktop application has it.
 */
export async function drawPictures(job: Uint8Array): Promise<ArrayBuffer> {
  if (!isDesktop) throw needsDesktopError("draw_pictures");
  const notDrawn = () => new Error("The pictures could not be drawn.");
  // The back end bounds the painter; an answer that still never comes fails the drawing, not the page.
  const answer = await settleWithin(desktopIpc().invoke("draw_pictures", job), notDrawn);
  if (!(answer instanceof ArrayBuffer)) throw notDrawn();
  return answer;
}

export async function listenEvent<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  if (isDesktop) return desktopIpc().listen(event, (record) => handler(record.payload as T));
  return previewBus.listen(event, handler as (payload: unknown) => void);
}

export async function emitEvent(event: string, payload: unknown): Promise<void> {
  if (isDesktop) {
    await desktopIpc().emit(event, payload);
    return;
  }
  previewBus.emit(event, payload);
}

export async function getConfig(): Promise<Config> {
  return normalizeConfig(await invokeCommand("get_config"));
}

export async function setConfig(patch: Record<string, unknown>): Promise<Config> {
  return normalizeConfig(await invokeCommand("set_config", { patch }));
}

export function onConfig(handler: (config: Config) => void): Promise<() => void> {
  return listenEvent(EVENTS.config, (payload) => handler(normalizeConfig(payload)));
}

/**
 * Stores the starter rules once, on a new installation: when the stored document has no
 * "rules" array. Afterwards the stored rules are the user's, an empty list included.
 * Resolves to true when it stored them.
 */
export async function seedStarterRules(): Promise<boolean> {
  const stored = await invokeCommand("get_config");
  if (isObject(stored) && Array.isArray(stored.rules)) return false;
  await setConfig({ rules: normalizeConfig(stored).rules });
  return true;
}

export function getAccount(): Promise<AccountInfo> {
  return invokeCommand<AccountInfo>("get_account");
}

export function onAccount(handler: (account: AccountInfo) => void): Promise<() => void> {
  return listenEvent<AccountInfo>(EVENTS.account, handler);
}
