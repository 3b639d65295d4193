// Shared by the core's end-to-end pages: report to the test through the test log.
export const ipc = window.__VELLORA_IPC__;
export function log(line) {
  return ipc.invoke("__test_log", { line });
}
// Every settings document a page receives goes to the log, whole.
export async function logConfigEvents() {
  await ipc.listen("vask://config", (record) => log("config " + JSON.stringify(record.payload)));
}
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
