// Placeholder until this page is built.
import { placeholderPage } from "../PlaceholderPage";

export const TrackingPage = placeholderPage("Face and voice");
