import { ipc, log, logConfigEvents } from "./common.js";

await logConfigEvents();
// The settings page waits for this page before it changes anything.
await ipc.listen("e2e-ping", () => ipc.emit("e2e-pong", {}));
// A click reaches the page only while click-through is off; the first one turns it back on.
let clicks = 0;
document.addEventListener("mousedown", async (event) => {
  clicks += 1;
  await log(`mousedown ${clicks} at ${event.screenX},${event.screenY}`);
  if (clicks === 1) await ipc.invoke("set_config", { patch: { clickThrough: true } });
});
await log("listening");
