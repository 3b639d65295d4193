import { translate } from "../../i18n/i18n";
import type { AccountInfo } from "../../bridge";

export function AccountBox({ account, go }: { account: AccountInfo | null; go: (page: string) => void }) {
  if (account?.signedIn) {
    return (
      <button type="button" className="account-box signed-in" title={translate("Account")} onClick={() => go("account")}>
        <span className="who">{account.email}</span>
      </button>
    );
  }
  return (
    <div className="account-box">
      <span>{translate("Not signed in")}</span>
      <button type="button" className="btn primary small" onClick={() => go("account")}>
        {translate("Sign in")}
      </button>
    </div>
  );
}
