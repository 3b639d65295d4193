import type { ReactNode } from "react";
import { shown } from "./shown";

export type NoteKind = "ok" | "warn" | "bad";

export function Note({ kind, children }: { kind?: NoteKind; children?: ReactNode }) {
  return <div className={kind ? `note ${kind}` : "note"}>{shown(children)}</div>;
}
