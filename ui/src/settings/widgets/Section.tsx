import type { ReactNode } from "react";
import { shown } from "./shown";

export function Section({ title, children }: { title: ReactNode; children?: ReactNode }) {
  return (
    <section className="section">
      <h2>{shown(title)}</h2>
      {children}
    </section>
  );
}
