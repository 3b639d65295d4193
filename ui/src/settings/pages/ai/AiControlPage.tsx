import { useEffect, useRef, useState } from "react";
import { EVENTS, invokeCommand, isDesktop, listenEvent } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { DraftField, Note, Row, Section, Toggle } from "../../widgets";
import {
  MASKED_TOKEN,
  MAX_PORT,
  MIN_PORT,
  acceptedPort,
  claudeCommand,
  clientConfiguration,
  isConnectionInfo,
  liveWithMcp,
  type McpConnectionInfo,
} from "./connection";

type CopyKey = "url" | "token" | "command" | "json";
const COPIED_FOR_MS = 1500;

interface McpStatus {
  state?: unknown;
  error?: unknown;
}

function mcpStatusOf(status: unknown): McpStatus | null {
  if (typeof status !== "object" || status === null) return null;
  const mcp = (status as Record<string, unknown>).mcp;
  return typeof mcp === "object" && mcp !== null ? (mcp as McpStatus) : null;
}

export function AiControlPage() {
  const live = useSettings((s) => s.config.live);
  const savedPort = useSettings((s) => s.saved.live.mcp.port);
  const savedEnabled = useSettings((s) => s.saved.live.mcp.enabled);
  const patch = useSettings((s) => s.patch);

  const [info, setInfo] = useState<McpConnectionInfo | null>(null);
  const [status, setStatus] = useState<McpStatus | null>(null);
  const [showToken, setShowToken] = useState(false);
  const [copied, setCopied] = useState<CopyKey | "">("");
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useEffect(() => {
    let live = true;
    const stop = listenEvent(EVENTS.liveStatus, (payload) => setStatus(mcpStatusOf(payload)));
    invokeCommand("get_live_status")
      .then((payload) => {
        if (live) setStatus(mcpStatusOf(payload));
      })
      .catch(() => {});
    return () => {
      live = false;
      stop.then((unlisten) => unlisten()).catch(() => {});
      for (const timer of timers.current) clearTimeout(timer);
    };
  }, []);

  // Asked again whenever the saved port or switch changes: the address follows the port.
  useEffect(() => {
    let live = true;
    invokeCommand("get_mcp_info")
      .then((answer) => {
        if (live && isConnectionInfo(answer)) setInfo(answer);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [savedPort, savedEnabled]);

  const copy = (key: CopyKey, text: string) => {
    navigator.clipboard
      .writeText(text)
      .then(() => {
        setCopied(key);
        timers.current.push(setTimeout(() => setCopied(""), COPIED_FOR_MS));
      })
      .catch(() => {});
  };
  const copyButton = (key: CopyKey, text: string, label: string) => (
    <button type="button" className="btn small" onClick={() => copy(key, text)}>
      {copied === key ? translate("Copied") : label}
    </button>
  );

  const renew = () => {
    invokeCommand("regenerate_mcp_token")
      .then((answer) => {
        if (isConnectionInfo(answer)) setInfo(answer);
      })
      .catch(() => {});
  };

  const enabled = live.mcp.enabled;
  return (
    <>
      <h1>{translate("AI control")}</h1>
      <p className="lead">
        {translate(
          "Let an AI assistant direct the character through the Model Context Protocol: change its expression, outfit and colours, play motions, and speak in a bubble. The assistant runs on your side; Vellora only accepts its instructions.",
        )}
      </p>
      {!isDesktop && <Note kind="warn">The AI connection runs in the desktop app.</Note>}

      <Section title="Connection">
        <Row label="Allow AI assistants to control the character" hint="Only programs on this computer that have the token below can connect.">
          <Toggle value={enabled} onChange={(on) => patch({ live: liveWithMcp(live, { enabled: on }) })} label="Enable AI control" />
        </Row>
        <Row label="Port" hint="Change it only if another program already uses this one.">
          <DraftField
            type="number"
            className="port"
            aria-label={translate("Port")}
            min={MIN_PORT}
            max={MAX_PORT}
            value={String(live.mcp.port)}
            // Taken once the entry ends: on the way to 47822 the field holds 4782, a valid port of
            // its own, and every port taken restarts the server.
            onCommit={(text) => {
              const port = acceptedPort(text);
              if (port !== null && port !== live.mcp.port) patch({ live: liveWithMcp(live, { port }) });
            }}
          />
        </Row>
        {enabled && status?.state === "error" && (
          <Note kind="bad">{typeof status.error === "string" && status.error !== "" ? status.error : "The server could not start."}</Note>
        )}
        {enabled && status?.state === "connected" && (
          <Note kind="ok">
            <>{`${translate("Listening on this computer only, at")} ${info?.url ?? ""}.`}</>
          </Note>
        )}
      </Section>

      {info && (
        <Section title="Connect an assistant">
          <Row label="Address">
            <span className="mono">{info.url}</span>
            {copyButton("url", info.url, translate("Copy"))}
          </Row>
          <Row
            label="Access token"
            hint="Anyone with this token can control the character. Treat it like a password and never show it on stream."
          >
            <span className="mono">{showToken ? info.token : MASKED_TOKEN}</span>
            <button type="button" className="btn small" onClick={() => setShowToken(!showToken)}>
              {showToken ? translate("Hide") : translate("Show")}
            </button>
            {copyButton("token", info.token, translate("Copy"))}
          </Row>
          <Row label={<>Claude Code</>} hint="Run this once in a terminal.">
            {copyButton("command", claudeCommand(info), translate("Copy command"))}
          </Row>
          <Row label="Other MCP clients" hint="Paste this into the client’s MCP server settings.">
            {copyButton("json", clientConfiguration(info), translate("Copy configuration"))}
          </Row>
          <Row
            label="Replace the token"
            hint="Do this if the token was ever visible on stream. Connected assistants must be set up again."
          >
            <button type="button" className="btn small danger" onClick={renew}>
              {translate("New token")}
            </button>
          </Row>
        </Section>
      )}

      <Section title="What an assistant can do">
        <p className="muted flush">
          {translate(
            "Read the character’s expressions, motions, outfits and colours; set an expression; play a motion; change an outfit or a colour; hold a parameter; show a speech bubble; switch character; raise a custom event for your rules. It cannot read your keystrokes, camera, microphone, files or account.",
          )}
        </p>
      </Section>
      <Note kind="warn">
        If your assistant reads chat, viewers can try to steer it. Speech bubbles are shown to everyone watching, so keep an eye on what it is allowed to say.
      </Note>
    </>
  );
}
