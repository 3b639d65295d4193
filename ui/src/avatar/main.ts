// Avatar window entry.
import { runAvatarWindow } from "./window";

// A step the page started without waiting for it (three.js and three-vrm start some while loading a
// model) may fail after the load has already answered. Its raw text means nothing to the user, who
// has been told what the load came to: it goes to the log only.
window.addEventListener("unhandledrejection", (event) => {
  event.preventDefault();
  console.error("vask: a step of the avatar page failed unseen:", event.reason);
});

void runAvatarWindow();
