// Signing in as another account while the first sign-in's library sync is still downloading. The test
// holds A's download at the fake service and says when to go on by listing a product in the catalogue;
// it lets the download finish once B's sign-in has answered. Every answer goes to the test log.
const ipc = window.__VELLORA_IPC__;
const log = (line) => ipc.invoke("__test_log", { line });
const logAnswer = (name, answer) =>
  answer.then(
    (value) => log(`${name} ${JSON.stringify(value)}`),
    (error) => log(`${name} failed ${error instanceof Error ? error.message : String(error)}`),
  );
const characters = async () => (await ipc.invoke("list_characters")).map((c) => c.id);

async function catalogueListsAProduct() {
  for (;;) {
    const catalogue = await ipc.invoke("store_list");
    if ((catalogue.products ?? []).length > 0) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function main() {
  await log("ready");
  const first = logAnswer("login-a", ipc.invoke("account_login", { email: "a@example.test", password: "pw-a" }));
  await catalogueListsAProduct();
  await logAnswer("login-b", ipc.invoke("account_login", { email: "b@example.test", password: "pw-b" }));
  await logAnswer("characters-b", characters());
  await first;
  await logAnswer("characters-after", characters());
  await log("done");
}

main().catch((error) => log(`error ${error}`));
