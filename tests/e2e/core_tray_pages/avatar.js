import { ipc, log, logConfigEvents } from "./common.js";

await logConfigEvents();
await ipc.listen("vask://input", (record) => log("input " + JSON.stringify(record.payload)));
let presses = 0;
document.addEventListener("mousedown", (event) => log(`mousedown ${++presses} at ${event.screenX},${event.screenY}`));
await log("listening");
