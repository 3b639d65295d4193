// Shared by the end-to-end test pages: report to the test through the test log.
export const ipc = window.__VELLORA_IPC__;
export function log(line) {
  return ipc.invoke("__test_log", { line });
}
export async function check(name, body) {
  try {
    const detail = await body();
    await log(detail === true ? `${name}-ok` : `${name}-fail ${JSON.stringify(detail)}`);
  } catch (error) {
    await log(`${name}-fail threw ${typeof error === "string" ? error : String(error)}`);
  }
}
export function sameBytes(a, b) {
  const x = new Uint8Array(a), y = new Uint8Array(b);
  return x.length === y.length && x.every((v, i) => v === y[i]);
}
