import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { LanguageSelect, Note, Row, Section, Select, Slider, Toggle } from "../../widgets";
import { STREAM_SECTIONS, percent, type StreamControl } from "./stream-controls";

export function StreamPage() {
  return (
    <>
      <h1>{translate("Stream")}</h1>
      <p className="lead">{translate("How the character window behaves and what viewers can see of your typing.")}</p>
      {STREAM_SECTIONS.map((section) => (
        <Section key={section.title} title={section.title}>
          {section.rows.map((row) => (
            <StreamRowView key={row.label} label={row.label} hint={row.hint} control={row.control} />
          ))}
        </Section>
      ))}
    </>
  );
}

function StreamRowView({ label, hint, control }: { label: string; hint?: string; control: StreamControl }) {
  const config = useSettings((s) => s.config);
  const patch = useSettings((s) => s.patch);
  const value = config[control.key];
  const set = (next: unknown) => patch({ [control.key]: next });
  return (
    <>
      <Row label={label} hint={hint}>
        {control.kind === "select" && (
          <Select value={value as string | number} options={control.options} onChange={set} label={control.label} />
        )}
        {control.kind === "toggle" && <Toggle value={value === true} onChange={set} label={control.label} />}
        {control.kind === "slider" && (
          <Slider value={value as number} min={control.min} max={control.max} step={control.step} onChange={set} label={control.label} format={percent} />
        )}
        {control.kind === "language" && <LanguageSelect value={config.language} onChange={set} label={control.label} />}
      </Row>
      {control.key === "privacy" && value === "exact" && (
        <Note kind="warn">
          Exact keys shows every key you press, including passwords. Switch to another mode, or pause input from the tray icon, before typing anything private.
        </Note>
      )}
    </>
  );
}
