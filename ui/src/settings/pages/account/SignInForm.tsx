import { useState } from "react";
import { invokeCommand } from "../../../bridge";
import { errorText } from "../../../bridge/ipc";
import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { Note, Row, Section } from "../../widgets";
import { asAccountInfo, canRegister, canSignIn } from "./account-info";

export function SignInForm() {
  const setAccount = useSettings((s) => s.setAccount);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = (command: "account_register" | "account_login") => {
    setBusy(true);
    setError(null);
    invokeCommand(command, { email, password })
      .then((answer) => {
        const account = asAccountInfo(answer);
        if (account) setAccount(account);
      })
      .catch((failure: unknown) => setError(errorText(failure)))
      .finally(() => setBusy(false));
  };

  return (
    <Section title="Sign in">
      <Row label="Email">
        <input
          type="email"
          aria-label={translate("Email")}
          autoComplete="username"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
      </Row>
      <Row label="Password" hint="At least 10 characters for a new account.">
        <input
          type="password"
          aria-label={translate("Password")}
          autoComplete="current-password"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
      </Row>
      {error && <Note kind="bad">{error}</Note>}
      <Row>
        <button type="button" className="btn" disabled={!canRegister(email, password, busy)} onClick={() => submit("account_register")}>
          {translate("Create account")}
        </button>
        <button type="button" className="btn primary" disabled={!canSignIn(email, password, busy)} onClick={() => submit("account_login")}>
          {translate("Sign in")}
        </button>
      </Row>
      <Row label="Forgot your password?" hint="A code is sent to your email; with it you set a new password on the website, then sign in here.">
        <button type="button" className="btn" onClick={() => invokeCommand("open_reset_page").catch(() => {})}>
          {translate("Reset my password")}
        </button>
      </Row>
    </Section>
  );
}
