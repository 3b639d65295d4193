// Placeholder until this page is built.
import { placeholderPage } from "../PlaceholderPage";

export const DesignPage = placeholderPage("Design your own");
