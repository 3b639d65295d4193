import type { ReactNode } from "react";
import { shown } from "./shown";

export function Row({ label, hint, children }: { label?: ReactNode; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="row">
      <div className="label">
        {shown(label)}
        {hint != null && hint !== "" && <small>{shown(hint)}</small>}
      </div>
      <div className="control">{children}</div>
    </div>
  );
}
