// Widgets take texts as English strings and show them translated; an element passes as it is.
import type { ReactNode } from "react";
import { translate } from "../../i18n/i18n";

export function shown(text: ReactNode): ReactNode {
  return typeof text === "string" ? translate(text) : text;
}

/** An attribute value (aria-label, title): a string is translated, anything else gives none. */
export function shownAttribute(text: ReactNode): string | undefined {
  return typeof text === "string" ? translate(text) : undefined;
}
