// The character library through the page bridge in the real application: a package and a VRM model
// imported as the settings page imports them, listed, read back, refused when they are not
// characters, and the package shown by the real avatar window once it is chosen.
import { invokeCommand, invokeWithHeaders, listCharacters, listenEvent, readCharacter, setConfig } from "../../../ui/src/bridge";
import { errorText } from "../../../ui/src/bridge/ipc";

const log = (line: string) => invokeCommand("__test_log", { line });

async function bytesOf(path: string): Promise<Uint8Array> {
  const reply = await fetch(path);
  return new Uint8Array(await reply.arrayBuffer());
}

function same(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

async function main(): Promise<void> {
  let accountEvents = 0;
  await listenEvent("vask://account", () => accountEvents++);

  const pkg = await bytesOf("/characters/vask.bolt.vask");
  await invokeWithHeaders("import_character", pkg, {
    "x-vask-id": "my.bolt-copy",
    "x-vask-name": encodeURIComponent("Bolt & co"),
  });
  const vrm = await bytesOf("/fixtures/tiny.vrm");
  await invokeWithHeaders("import_character", vrm, {
    "x-vask-id": "vrm.mochi-0badf00d",
    "x-vask-name": encodeURIComponent("Mochi nhập"),
  });
  const own = (await listCharacters()).filter((entry) => entry.source !== "builtin");
  await log(`list ${JSON.stringify(own)}`);
  await log(`read ${same(await readCharacter("my.bolt-copy"), pkg)} ${same(await readCharacter("vrm.mochi-0badf00d"), vrm)}`);
  try {
    await invokeWithHeaders("import_character", new Uint8Array([1, 2, 3]), { "x-vask-id": "my.bad" });
    await log("refused nothing");
  } catch (error) {
    await log(`refused ${errorText(error)}`);
  }
  await log(`account events ${accountEvents}`);

  const shown = new Promise<unknown>((resolve) => {
    void listenEvent<{ character: { id: string; name: string } | null; error: string | null }>("vask://state", (state) => {
      // Every report, so that a wait that runs out shows what the stage said meanwhile.
      void log(`state ${state.character?.id ?? "-"} ${state.character?.name ?? "-"} ${state.error ?? "-"}`);
      if (state.character?.name === "Bolt" || state.error) resolve({ character: state.character?.id, name: state.character?.name, error: state.error });
    });
  });
  await setConfig({ character: "my.bolt-copy" });
  await log(`shown ${JSON.stringify(await shown)}`);

  await invokeCommand("remove_character", { id: "vrm.mochi-0badf00d" });
  const left = (await listCharacters()).filter((entry) => entry.source !== "builtin").map((entry) => entry.id);
  await log(`after removal ${JSON.stringify(left)}`);
}

main().catch((error: unknown) => log(`error ${errorText(error)}`));
