// The settings window: render the frame once, then follow the back end.
import { createRoot } from "react-dom/client";
import { SettingsShell } from "./shell/SettingsShell";
import { bootSettings } from "./store";
import "./settings.css";

document.documentElement.dataset.page = "settings";
const root = document.getElementById("root");
if (root) {
  createRoot(root).render(<SettingsShell />);
  // A failed start-up request leaves the page on "Loading…".
  bootSettings().catch(() => {});
}
