import { useEffect, useRef, useState } from "react";
import { invokeCommand, isDesktop } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { Note, Row, Section, Toggle } from "../../widgets";
import { isConnectionInfo } from "../ai/connection";
import { EVENT_LINKS, liveWith } from "./live-status";

const COPIED_FOR_MS = 1500;

function selectAll(event: { currentTarget: HTMLInputElement }) {
  event.currentTarget.select();
}

/** Addresses through which stream tools for other platforms raise events. */
export function StreamToolLinks() {
  const live = useSettings((s) => s.config.live);
  const savedPort = useSettings((s) => s.saved.live.mcp.port);
  const savedEnabled = useSettings((s) => s.saved.live.mcp.enabled);
  const patch = useSettings((s) => s.patch);
  const [eventUrl, setEventUrl] = useState("");
  const [copied, setCopied] = useState("");
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // The address holds the port and the key: asked again whenever the server's settings change.
  useEffect(() => {
    if (!isDesktop) return;
    let open = true;
    invokeCommand("get_mcp_info")
      .then((answer) => {
        if (open) setEventUrl(isConnectionInfo(answer) ? answer.eventUrl : "");
      })
      .catch(() => {
        if (open) setEventUrl("");
      });
    return () => {
      open = false;
    };
  }, [savedPort, savedEnabled]);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = (label: string, text: string) => {
    navigator.clipboard
      .writeText(text)
      .then(() => {
        setCopied(label);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(""), COPIED_FOR_MS);
      })
      .catch(() => {});
  };

  return (
    <Section title="Facebook, TikTok and other platforms">
      <p className="muted flush">
        {translate(
          "Vellora does not connect to these itself. Use a program that reads their events, such as Streamer.bot, TikFinity or Social Stream Ninja, and have it open the address below whenever a viewer follows, sends a gift or writes in chat. Your rules then react as they do for Twitch and YouTube.",
        )}
      </p>
      <Row
        label="Accept events from other programs"
        hint="Only programs on this computer that know the address can send events. This also switches on the connection for AI assistants."
      >
        <Toggle value={live.mcp.enabled} onChange={(enabled) => patch({ live: liveWith(live, "mcp", { enabled }) })} label="Accept events from other programs" />
      </Row>
      {live.mcp.enabled && eventUrl !== "" && (
        <>
          {EVENT_LINKS.map(({ label, suffix }) => {
            const address = eventUrl + suffix;
            return (
              <Row key={label} label={label}>
                <input type="text" className="code tail" readOnly value={address} aria-label={translate(label)} onFocus={selectAll} />
                <button type="button" className="btn small" onClick={() => copy(label, address)}>
                  {copied === label ? translate("Copied") : translate("Copy")}
                </button>
              </Row>
            );
          })}
          <Note kind="warn">The address holds a key. Do not show it on stream. Replacing the token on the AI page replaces this key too.</Note>
          <p className="muted flush">
            {translate(
              "Replace NAME and MESSAGE with the variables your program offers for the viewer's name and message. Other kinds: cheer, raid (with amount), and custom (with name).",
            )}
          </p>
        </>
      )}
    </Section>
  );
}
