import type { ReactNode } from "react";
import { translateBackEndText } from "../../i18n/backend-texts";

export type NoteKind = "ok" | "warn" | "bad";

export function Note({ kind, children }: { kind?: NoteKind; children?: ReactNode }) {
  // A note often shows what the back end said: its texts are translated with their system messages kept.
  return <div className={kind ? `note ${kind}` : "note"}>{typeof children === "string" ? translateBackEndText(children) : children}</div>;
}
