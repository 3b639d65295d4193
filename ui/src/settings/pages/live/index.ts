// Placeholder until this page is built.
import { placeholderPage } from "../PlaceholderPage";

export const LivePage = placeholderPage("Live events");
