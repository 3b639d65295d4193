// Avatar window entry.
import { runAvatarWindow } from "./window";

void runAvatarWindow();
