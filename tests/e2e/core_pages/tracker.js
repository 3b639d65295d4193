import { ipc, logConfigEvents } from "./common.js";

await logConfigEvents();
await ipc.emit("e2e-tracker-ready", {});
