import { useState } from "react";
import { invokeCommand } from "../../../bridge";
import { errorText } from "../../../bridge/ipc";
import { translate } from "../../../i18n/i18n";
import { Note, Row, Section } from "../../widgets";
import { asUpdateInfo, installsByHand, updateControl, type UpdateInfo, type UpdatePhase } from "./updates";

export function UpdatesSection() {
  const [info, setInfo] = useState<UpdateInfo | null>(null);
  const [phase, setPhase] = useState<UpdatePhase>("idle");
  const [error, setError] = useState<string | null>(null);
  const [installFailed, setInstallFailed] = useState(false);

  const check = () => {
    setPhase("checking");
    setError(null);
    invokeCommand("update_check")
      .then((answer) => setInfo(asUpdateInfo(answer)))
      .catch((failure: unknown) => setError(errorText(failure)))
      .finally(() => setPhase("idle"));
  };
  const install = () => {
    setPhase("installing");
    invokeCommand("update_install").catch((failure: unknown) => {
      setError(errorText(failure));
      setInstallFailed(true);
      setPhase("idle");
    });
  };
  const download = () => {
    invokeCommand("update_open_page").catch((failure: unknown) => setError(errorText(failure)));
  };

  const control = updateControl(info, installFailed);
  const label = info ? <>{translate("Version {0}", info.current)}</> : <>Vellora</>;
  const hint = info ? (
    <>{info.available ? translate("Version {0} is available.", info.version ?? "") : translate("You have the latest version.")}</>
  ) : undefined;
  return (
    <Section title="Updates">
      <Row label={label} hint={hint}>
        {control === "download" && (
          <button type="button" className="btn primary" onClick={download}>
            {translate("Open the download page")}
          </button>
        )}
        {control === "install" && (
          <button type="button" className="btn primary" disabled={phase !== "idle"} onClick={install}>
            {phase === "installing" ? translate("Installing…") : translate("Install and restart")}
          </button>
        )}
        {control === "check" && (
          <button type="button" className="btn" disabled={phase !== "idle"} onClick={check}>
            {phase === "checking" ? translate("Checking…") : translate("Check for updates")}
          </button>
        )}
      </Row>
      {info?.available && typeof info.notes === "string" && info.notes !== "" && <Note>{info.notes}</Note>}
      {error && <Note kind="bad">{error}</Note>}
      {installsByHand(info, installFailed) && (
        <Note kind="warn">
          This version is installed by hand: open the download page, get the new version for Linux and install it the way you installed this one. Your settings and characters are kept.
        </Note>
      )}
    </Section>
  );
}
