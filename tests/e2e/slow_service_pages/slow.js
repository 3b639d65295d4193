// Twenty catalogue pictures that the fake service answers only after a long delay, then the commands
// that must not wait for them: a settings change, reading a character, and quitting. Every answer
// goes to the test log as one line; the two timed commands log how long they took in milliseconds.
const ipc = window.__VELLORA_IPC__;
const log = (line) => ipc.invoke("__test_log", { line });
const text = (error) => (typeof error === "string" ? error : error instanceof Error ? error.message : String(error));
const PICTURES = 20;

async function timed(name, body) {
  const began = performance.now();
  try {
    await body();
    await log(`${name} ${Math.round(performance.now() - began)}`);
  } catch (error) {
    await log(`${name} failed ${text(error)}`);
  }
}

async function main() {
  await log("ready");
  // The library's one small model is the character read back below.
  await ipc.invoke("account_login", { email: "a@example.test", password: "pw-a" });
  for (let i = 0; i < PICTURES; i++) {
    ipc.invoke("store_preview", { id: "slow" }).then(
      () => log(`picture ${i}`),
      (error) => log(`picture ${i} failed ${text(error)}`),
    );
  }
  await timed("set_config", () => ipc.invoke("set_config", { patch: { openSettingsOnStart: false } }));
  await timed("read_character", () => ipc.invoke("read_character", { id: "vask.fox" }));
  await log("quitting");
  await ipc.invoke("quit_app");
}

main().catch((error) => log(`error ${text(error)}`));
