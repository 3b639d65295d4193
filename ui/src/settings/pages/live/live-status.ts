// The live status the back end publishes, read defensively, and what the page draws from it.
import type { LiveSettings } from "../../../bridge";

export interface ServiceStatus {
  state: string;
  error: string | null;
}

export interface LiveStatus {
  twitch: ServiceStatus | null;
  youtube: ServiceStatus | null;
  mcp: ServiceStatus | null;
  /** Oldest first, as the back end keeps them. */
  activity: string[];
}

function serviceOf(value: unknown): ServiceStatus | null {
  if (typeof value !== "object" || value === null) return null;
  const { state, error } = value as Record<string, unknown>;
  if (typeof state !== "string") return null;
  return { state, error: typeof error === "string" && error !== "" ? error : null };
}

export function liveStatusOf(value: unknown): LiveStatus | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  return {
    twitch: serviceOf(v.twitch),
    youtube: serviceOf(v.youtube),
    mcp: serviceOf(v.mcp),
    activity: Array.isArray(v.activity) ? v.activity.filter((line): line is string => typeof line === "string") : [],
  };
}

export type Badge = { kind: "bad" | "ok" | "plain"; text: string } | null;

/** The note under a service's settings: nothing while it is off. */
export function statusBadge(status: ServiceStatus | null, connectedText: string): Badge {
  if (!status || status.state === "off") return null;
  if (status.state === "error") return { kind: "bad", text: status.error ?? "Could not connect." };
  if (status.state === "connected") return { kind: "ok", text: connectedText };
  return { kind: "plain", text: "Connecting…" };
}

/** The whole "live" value with one member of one service changed. */
export function liveWith<K extends keyof LiveSettings>(live: LiveSettings, service: K, change: Partial<LiveSettings[K]>): LiveSettings {
  return { ...live, [service]: { ...live[service], ...change } };
}

/** The event addresses other programs open, by row. */
export const EVENT_LINKS: readonly { label: string; suffix: string }[] = Object.freeze([
  { label: "Follow", suffix: "&kind=follow&user=NAME" },
  { label: "Gift", suffix: "&kind=gift&user=NAME&amount=5" },
  { label: "Chat message", suffix: "&kind=chat&user=NAME&text=MESSAGE" },
  { label: "Subscription", suffix: "&kind=subscribe&user=NAME" },
]);
