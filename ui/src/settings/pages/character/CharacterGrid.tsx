import { memo } from "react";
import type { CharacterEntry } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import { StoreImage } from "../store/StoreImage";

const SOURCE_LABELS: Readonly<Record<string, string>> = { builtin: "Included", installed: "Imported", store: "From the store" };

function Picture({ entry }: { entry: CharacterEntry }) {
  const three = entry.kind === "3d" ? " three" : "";
  if (entry.source === "builtin") return <img className={`thumb${three}`} src={`/thumbs/${entry.id}.png`} alt="" loading="lazy" />;
  if (entry.source === "store" && typeof entry.product === "string" && entry.product !== "") {
    return <StoreImage id={entry.product} className={`thumb${three}`} />;
  }
  return null;
}

export interface CharacterGridProps {
  list: readonly CharacterEntry[];
  selected: string;
  onPick: (id: string) => void;
}

// Kept apart from the page so that a new state report does not redraw every card.
export const CharacterGrid = memo(function CharacterGrid({ list, selected, onPick }: CharacterGridProps) {
  return (
    <div className="grid">
      {list.map((entry) => (
        <button key={entry.id} type="button" className="card" aria-pressed={entry.id === selected} onClick={() => onPick(entry.id)}>
          <Picture entry={entry} />
          <span className="name">{entry.name}</span>
          <span className="meta">
            {entry.kind === "3d" ? <span className="tag three">3D</span> : <span className="tag">2D</span>}{" "}
            {translate(SOURCE_LABELS[entry.source] ?? entry.source)}
          </span>
        </button>
      ))}
    </div>
  );
});
