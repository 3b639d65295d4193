import { useEffect, useLayoutEffect, useRef } from "react";
import { getLanguage, resolveLanguage, setLanguage, translate } from "../../i18n/i18n";
import { useSettings } from "../store";
import { LanguageSelect } from "../widgets";
import { AccountBox } from "./AccountBox";
import { NAV_PAGES, navPageFor } from "./nav-pages";
import { NavIcon } from "./NavIcon";
import { invokeCommand } from "../../bridge";

export function SettingsShell() {
  const ready = useSettings((s) => s.ready);
  const language = useSettings((s) => s.config.language);
  const lang = resolveLanguage(language);
  // Before anything renders, so every text below is in the new language.
  if (getLanguage() !== lang) setLanguage(lang);

  const told = useRef<string | null>(null);
  useEffect(() => {
    if (!ready || told.current === lang) return;
    told.current = lang;
    invokeCommand("set_ui_language", { lang }).catch(() => {});
  }, [ready, lang]);

  // Keyed by the language: a change rebuilds the whole frame, so every text is translated again.
  return <Frame key={lang} />;
}

function Frame() {
  const ready = useSettings((s) => s.ready);
  const page = useSettings((s) => s.page);
  const go = useSettings((s) => s.go);
  const account = useSettings((s) => s.account);
  const language = useSettings((s) => s.config.language);
  const patch = useSettings((s) => s.patch);
  const View = navPageFor(page).View;
  // The page area scrolls on its own and outlives the pages: each page opens at its top, not where
  // the one before was left.
  const area = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (area.current) area.current.scrollTop = 0;
  }, [page]);

  // Marks the first frame drawn with the back end's data (tests and the start-up benchmark wait for it).
  useEffect(() => {
    if (!ready) return;
    const frame = requestAnimationFrame(() => {
      if (document.documentElement.dataset.ready === "1") return;
      document.documentElement.dataset.ready = "1";
      performance.mark("settings-drawn");
    });
    return () => cancelAnimationFrame(frame);
  }, [ready]);

  return (
    <div className="app">
      <nav className="nav" aria-label={translate("Sections")}>
        <div className="brand">
          <img src="/logo.svg" width={34} height={34} alt="" />
          <div>
            <div className="brand-name">Vellora</div>
            <div className="brand-sub">{translate("Character for live streams")}</div>
          </div>
        </div>
        {NAV_PAGES.map((entry) => (
          <button
            key={entry.id}
            type="button"
            aria-current={entry.id === page ? "page" : undefined}
            onClick={() => go(entry.id)}
          >
            <NavIcon name={entry.id} />
            {translate(entry.label)}
          </button>
        ))}
        <div className="spacer" />
        <label className="language">
          <NavIcon name="globe" />
          <LanguageSelect value={language} onChange={(value) => patch({ language: value })} label="Language" />
        </label>
        <AccountBox account={account} go={go} />
      </nav>
      <main className="page" ref={area}>{ready ? <View key={page} /> : <p className="muted">{translate("Loading…")}</p>}</main>
    </div>
  );
}
