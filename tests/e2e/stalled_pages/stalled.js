// An avatar page whose load never ends: it says how it was started and with which character chosen,
// then keeps its web process busy for good, showing nothing.
const ipc = window.__VELLORA_IPC__;
const settings = await ipc.invoke("get_config");
await ipc.invoke("__test_log", { line: `start ${location.search || "-"} ${settings.character ?? "-"}` });
for (;;) {
  // Never back to the event loop.
}
