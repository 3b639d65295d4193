import { useEffect, useState } from "react";
import { invokeCommand, isDesktop, type AccountInfo } from "../../../bridge";
import { errorText } from "../../../bridge/ipc";
import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { Note, Row, Section, type NoteKind } from "../../widgets";
import { asAccountInfo } from "./account-info";
import { SignInForm } from "./SignInForm";
import { UpdatesSection } from "./UpdatesSection";

interface Message {
  kind: Extract<NoteKind, "ok" | "bad">;
  text: string;
  /** The account the message speaks of: a message is shown only while that account is the one shown. */
  account: string;
}

function accountKey(account: AccountInfo | null): string {
  return account ? `${account.signedIn ? "in" : "out"}:${account.email}` : "";
}

export function AccountPage() {
  const account = useSettings((s) => s.account);
  const setAccount = useSettings((s) => s.setAccount);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  const shownAccount = accountKey(account);
  // Another account (signed in again, or from elsewhere) drops the message about the last one.
  useEffect(() => {
    if (message && message.account !== shownAccount) setMessage(null);
  }, [message, shownAccount]);

  if (!isDesktop) return <Note kind="warn">Accounts are part of the desktop app.</Note>;
  if (account === null) return <p className="muted">{translate("Loading…")}</p>;

  const signOut = () => {
    setBusy(true);
    setMessage(null);
    invokeCommand("account_logout")
      .then((answer) => {
        const next = asAccountInfo(answer);
        if (next) setAccount(next);
        setMessage({ kind: "ok", text: "Signed out.", account: accountKey(next ?? account) });
      })
      .catch((failure: unknown) => setMessage({ kind: "bad", text: errorText(failure), account: accountKey(account) }))
      .finally(() => setBusy(false));
  };

  return (
    <>
      <h1>{translate("Account")}</h1>
      {message && message.account === shownAccount && <Note kind={message.kind}>{message.text}</Note>}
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
