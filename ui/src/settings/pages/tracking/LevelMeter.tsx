import { translate } from "../../../i18n/i18n";

/** A level from 0 to 1 as a bar, read out as a per cent. */
export function LevelMeter({ level }: { level: number }) {
  const percent = Math.round(Math.min(1, Math.max(0, level)) * 100);
  return (
    <div className="meter" role="meter" aria-label={translate("Microphone level")} aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
      <span style={{ width: `${percent}%` }} />
    </div>
  );
}
