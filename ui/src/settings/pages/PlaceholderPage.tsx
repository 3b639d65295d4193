import { translate } from "../../i18n/i18n";

/** A navigation entry whose page is still to come: its title and a short note. */
export function placeholderPage(title: string) {
  return function Placeholder() {
    return (
      <>
        <h1>{translate(title)}</h1>
        <p className="lead">{translate("This page is not ready yet.")}</p>
      </>
    );
  };
}
