import { ipc, log, logConfigEvents, sleep } from "./common.js";

await logConfigEvents();
let avatarReady = false;
await ipc.listen("e2e-pong", () => (avatarReady = true));
await ipc.listen("e2e-tracker-ready", async () => {
  try {
    const document = await ipc.invoke("set_config", { patch: { zoom: 1.5 } });
    await log("zoomed " + document.zoom);
  } catch (error) {
    await log("zoom-fail " + error);
  }
});
while (!avatarReady) {
  await ipc.emit("e2e-ping", {});
  await sleep(100);
}
try {
  await ipc.invoke("set_config", { patch: { clickThrough: false, tracking: { camera: false, mic: true } } });
  await log("patched");
} catch (error) {
  await log("patch-fail " + error);
}
