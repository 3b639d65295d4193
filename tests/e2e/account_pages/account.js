// The online services from a page, against the fake maker's service: the account commands, the
// library they sync, the catalogue, and updates. Every answer goes to the test log as one line.
const ipc = window.__VELLORA_IPC__;
const log = (line) => ipc.invoke("__test_log", { line });
const text = (error) => (typeof error === "string" ? error : error instanceof Error ? error.message : String(error));

async function step(name, body) {
  try {
    await log(`${name} ${JSON.stringify(await body())}`);
  } catch (error) {
    await log(`${name} failed ${text(error)}`);
  }
}

async function main() {
  let accountEvents = 0;
  await ipc.listen("vask://account", () => accountEvents++);
  await ipc.listen("vask://update", (record) => log(`update-event ${JSON.stringify(record.payload)}`));
  await log("ready");

  await step("account", () => ipc.invoke("get_account"));
  await step("products", () => ipc.invoke("store_list"));
  await step("preview", async () => new Uint8Array(await ipc.invoke("store_preview", { id: "fox" })).length);
  await step("gallery-17", () => ipc.invoke("store_gallery", { id: "fox", index: 17 }));
  await step("wrong-password", () => ipc.invoke("account_login", { email: "a@example.test", password: "nope" }));
  await step("login", () => ipc.invoke("account_login", { email: "a@example.test", password: "pw-a" }));
  await step("characters", () => ipc.invoke("list_characters"));
  await step("read", async () => new Uint8Array(await ipc.invoke("read_character", { id: "vask.fox" })).length);
  await step("update-check", () => ipc.invoke("update_check"));
  await step("update-install", () => ipc.invoke("update_install"));
  await step("logout", () => ipc.invoke("account_logout"));
  await step("characters-after-logout", async () => (await ipc.invoke("list_characters")).map((c) => c.id));
  await log(`account-events ${accountEvents}`);
}

main().catch((error) => log(`error ${text(error)}`));
