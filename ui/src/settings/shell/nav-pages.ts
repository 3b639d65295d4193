// The navigation: one entry per page, in the order shown. Each page lives in pages/<id>/.
import type { ComponentType } from "react";
import { StartPage } from "../pages/start";
import { CharacterPage } from "../pages/character";
import { DesignPage } from "../pages/design";
import { TrackingPage } from "../pages/tracking";
import { LivePage } from "../pages/live";
import { AiControlPage } from "../pages/ai";
import { StreamPage } from "../pages/stream";
import { StorePage } from "../pages/store";
import { AccountPage } from "../pages/account";

export interface NavPage {
  id: string;
  /** English; shown translated. */
  label: string;
  View: ComponentType;
}

export const NAV_PAGES: readonly NavPage[] = Object.freeze([
  { id: "start", label: "Start here", View: StartPage },
  { id: "character", label: "Character", View: CharacterPage },
  { id: "design", label: "Design your own", View: DesignPage },
  { id: "tracking", label: "Face and voice", View: TrackingPage },
  { id: "live", label: "Live events", View: LivePage },
  { id: "ai", label: "AI control", View: AiControlPage },
  { id: "stream", label: "Stream", View: StreamPage },
  { id: "store", label: "Store", View: StorePage },
  { id: "account", label: "Account", View: AccountPage },
]);

/** The entry of a page id; an unknown id gives the first entry. */
export function navPageFor(id: string): NavPage {
  return NAV_PAGES.find((entry) => entry.id === id) ?? NAV_PAGES[0];
}
