import { useEffect, useState } from "react";
import { EVENTS, invokeCommand, isDesktop, listenEvent } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { DraftField, Note, Row, Section, Toggle } from "../../widgets";
import { liveStatusOf, liveWith, statusBadge, type LiveStatus, type ServiceStatus } from "./live-status";
import { RulesSection } from "./RulesSection";
import { SpeechSettings } from "./SpeechSettings";
import { StreamToolLinks } from "./StreamToolLinks";

export function LivePage() {
  const [status, setStatus] = useState<LiveStatus | null>(null);

  useEffect(() => {
    let open = true;
    const stop = listenEvent(EVENTS.liveStatus, (payload) => setStatus(liveStatusOf(payload)));
    invokeCommand("get_live_status")
      .then((payload) => {
        if (open) setStatus(liveStatusOf(payload));
      })
      .catch(() => {});
    return () => {
      open = false;
      stop.then((unlisten) => unlisten()).catch(() => {});
    };
  }, []);

  return (
    <>
      <h1>{translate("Live events")}</h1>
      <p className="lead">
        {translate("Let chat, subscriptions and raids set off reactions. Connect your channel, then decide what each event does.")}
      </p>
      {!isDesktop && <Note kind="warn">Connections and rules run in the desktop app; this preview can only edit them.</Note>}
      <ChatSections status={status} />
      <StreamToolLinks />
      <RulesSection />
      <SpeechSettings />
      <Section title="Recent activity">
        {status && status.activity.length > 0 ? (
          <div className="activity mono" role="log" tabIndex={0} aria-label={translate("Recent activity")}>
            {[...status.activity].reverse().map((line, i) => (
              <div key={status.activity.length - i}>{line}</div>
            ))}
          </div>
        ) : (
          <p className="muted flush">{translate("Events will appear here as they arrive. Nothing is saved.")}</p>
        )}
      </Section>
    </>
  );
}

function StatusBadge({ status, connected }: { status: ServiceStatus | null; connected: string }) {
  const badge = statusBadge(status, connected);
  if (!badge) return null;
  return <Note kind={badge.kind === "plain" ? undefined : badge.kind}>{badge.text}</Note>;
}

function ChatSections({ status }: { status: LiveStatus | null }) {
  const live = useSettings((s) => s.config.live);
  const patch = useSettings((s) => s.patch);
  const twitch = (change: Partial<typeof live.twitch>) => patch({ live: liveWith(live, "twitch", change) });
  const youtube = (change: Partial<typeof live.youtube>) => patch({ live: liveWith(live, "youtube", change) });
  return (
    <>
      <Section title={<>Twitch</>}>
        <Row label="Read my Twitch chat" hint="Works without signing in. Covers chat, bits, subscriptions, gifts and raids, but not follows.">
          <Toggle value={live.twitch.enabled} onChange={(enabled) => twitch({ enabled })} label="Read my Twitch chat" />
        </Row>
        <Row label="Channel">
          <DraftField
            type="text"
            aria-label={translate("Twitch channel")}
            placeholder="your_channel"
            maxLength={100}
            value={live.twitch.channel}
            onEdit={(channel) => twitch({ channel })}
          />
        </Row>
        <StatusBadge status={status?.twitch ?? null} connected="Connected to Twitch chat." />
      </Section>
      <Section title={<>YouTube</>}>
        <Row label="Read my YouTube live chat" hint="Covers chat, Super Chats and memberships. YouTube does not report new subscribers.">
          <Toggle value={live.youtube.enabled} onChange={(enabled) => youtube({ enabled })} label="Read my YouTube live chat" />
        </Row>
        <Row label="Stream link" hint="The link to the live video you are streaming now.">
          <DraftField
            type="text"
            aria-label={translate("YouTube stream link")}
            placeholder="https://www.youtube.com/watch?v=…"
            maxLength={200}
            value={live.youtube.video}
            onEdit={(video) => youtube({ video })}
          />
        </Row>
        <Row
          label="API key"
          hint="A YouTube Data API key from your own Google Cloud project. It is stored on this computer and sent only to Google."
        >
          <DraftField
            type="password"
            aria-label={translate("YouTube API key")}
            autoComplete="off"
            maxLength={100}
            value={live.youtube.apiKey}
            onEdit={(apiKey) => youtube({ apiKey })}
          />
        </Row>
        <StatusBadge status={status?.youtube ?? null} connected="Connected to YouTube chat." />
      </Section>
    </>
  );
}
