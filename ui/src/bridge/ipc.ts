// The desktop shell's page-side IPC object, injected into pages of our own origin.

export interface IpcEventRecord {
  event: string;
  payload: unknown;
}

export interface VelloraIpc {
  invoke(cmd: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  listen(event: string, handler: (record: IpcEventRecord) => void): Promise<() => void>;
  emit(event: string, payload: unknown): Promise<void>;
  startDragging(): Promise<void>;
}

declare global {
  interface Window {
    __VELLORA_IPC__?: VelloraIpc;
  }
}

/** True when the page runs inside the desktop application. */
export function hasDesktopIpc(): boolean {
  return typeof window !== "undefined" && window.__VELLORA_IPC__ != null;
}

let ipc: VelloraIpc | null = null;

/** The IPC object, looked up on first use so the browser preview never touches it. */
export function desktopIpc(): VelloraIpc {
  if (ipc) return ipc;
  const found = typeof window !== "undefined" ? window.__VELLORA_IPC__ : undefined;
  if (!found) throw new Error("the desktop IPC is not available");
  ipc = found;
  return ipc;
}

/** The text of a failure, whether the shell rejected with a string or an Error. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
