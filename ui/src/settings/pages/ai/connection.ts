// The AI control page's texts and rules, free of the page.
import type { LiveSettings } from "../../../bridge";

/** The answer of "get_mcp_info" and "regenerate_mcp_token". */
export interface McpConnectionInfo {
  url: string;
  token: string;
  eventUrl: string;
}

export const MASKED_TOKEN = "•".repeat(24);
export const MIN_PORT = 1024;
export const MAX_PORT = 65535;

export function isConnectionInfo(value: unknown): value is McpConnectionInfo {
  if (typeof value !== "object" || value === null) return false;
  const { url, token, eventUrl } = value as Record<string, unknown>;
  return typeof url === "string" && typeof token === "string" && typeof eventUrl === "string";
}

/** The one-line set-up command for Claude Code. */
export function claudeCommand(info: McpConnectionInfo): string {
  return `claude mcp add --transport http vask ${info.url} --header "Authorization: Bearer ${info.token}"`;
}

/** The set-up for other MCP clients, indented with two spaces. */
export function clientConfiguration(info: McpConnectionInfo): string {
  const server = { type: "http", url: info.url, headers: { Authorization: `Bearer ${info.token}` } };
  return JSON.stringify({ mcpServers: { vask: server } }, null, 2);
}

/** The port a typed text stands for, rounded to a whole number; null when out of range or not a number. */
export function acceptedPort(text: string): number | null {
  if (text.trim() === "") return null;
  const port = Math.round(Number(text));
  return Number.isFinite(port) && port >= MIN_PORT && port <= MAX_PORT ? port : null;
}

/** The whole "live" value with only the given members of "mcp" replaced. */
export function liveWithMcp(live: LiveSettings, change: Partial<LiveSettings["mcp"]>): LiveSettings {
  return { ...live, mcp: { ...live.mcp, ...change } };
}
