import type { ReactNode } from "react";
import { shown } from "./shown";

export type GuidePose = "idle" | "hello" | "cheer";

export interface GuideBubbleProps {
  pose: GuidePose;
  title: ReactNode;
  children?: ReactNode;
  action?: ReactNode;
}

export function GuideBubble({ pose, title, children, action }: GuideBubbleProps) {
  return (
    <div className="guide">
      <img src={`/guide/pipa-${pose}.png`} alt="Pipa" width={132} height={132} />
      <div className="say">
        <strong>{shown(title)}</strong>
        {children != null && children !== "" && <p>{shown(children)}</p>}
        {action != null && <div className="act">{action}</div>}
      </div>
    </div>
  );
}
