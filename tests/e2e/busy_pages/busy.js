// Reports that this page is about to be busy, then keeps its web process busy for good.
const ipc = window.__VELLORA_IPC__;
await ipc.invoke("__test_log", { line: "busy" });
for (;;) {
  // An endless script: the web process never returns to its event loop.
}
