import { useState } from "react";
import { invokeCommand, isDesktop } from "../../../bridge";
import { errorText } from "../../../bridge/ipc";
import { translate } from "../../../stage/i18n";
import { useSettings } from "../../store";
import { Note, Row, Section, type NoteKind } from "../../widgets";
import { asAccountInfo } from "./account-info";
import { SignInForm } from "./SignInForm";
import { UpdatesSection } from "./UpdatesSection";

interface Message {
  kind: Extract<NoteKind, "ok" | "bad">;
  text: string;
}

export function AccountPage() {
  const account = useSettings((s) => s.account);
  const setAccount = useSettings((s) => s.setAccount);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);

  if (!isDesktop) return <Note kind="warn">Accounts are part of the desktop app.</Note>;
  if (account === null) return <p className="muted">{translate("Loading…")}</p>;

  const signOut = () => {
    setBusy(true);
    setMessage(null);
    invokeCommand("account_logout")
      .then((answer) => {
        const next = asAccountInfo(answer);
        if (next) setAccount(next);
        setMessage({ kind: "ok", text: "Signed out." });
      })
      .catch((failure: unknown) => setMessage({ kind: "bad", text: errorText(failure) }))
      .finally(() => setBusy(false));
  };

  return (
    <>
      <h1>{translate("Account")}</h1>
      {message && <Note kind={message.kind}>{message.text}</Note>}
      {account.signedIn ? (
        <Section title="Signed in">
          <Row label={<>{account.email}</>} />
          <Row label="Sign out of this computer">
            <button type="button" className="btn" disabled={busy} onClick={signOut}>
              {translate("Sign out")}
            </button>
          </Row>
        </Section>
      ) : (
        <SignInForm />
      )}
      <UpdatesSection />
    </>
  );
}
