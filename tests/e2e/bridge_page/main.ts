// The page bridge itself in the real web view: a JSON command, a raw body with headers, and an event
// to this window, each reported to the test through the test log.
import { emitEvent, invokeCommand, invokeWithHeaders, isDesktop, listenEvent } from "../../../ui/src/bridge";

const log = (line: string) => invokeCommand("__test_log", { line });

async function main(): Promise<void> {
  await log(`desktop ${isDesktop}`);
  const echoed = await invokeCommand("__test_echo", { z: 1, a: [1, 2], name: "Vellora" });
  await log(`json ${JSON.stringify(echoed)}`);

  await invokeWithHeaders("__test_record", new Uint8Array([0x50, 0x4b, 3, 4, 0, 255]), {
    "x-vask-id": "my.fox",
    "x-vask-name": encodeURIComponent("Cáo nhỏ"),
  });
  await log("raw sent");

  let received!: (payload: unknown) => void;
  const event = new Promise((resolve) => (received = resolve));
  await listenEvent("vask://bridge-test", (payload) => received(payload));
  await invokeCommand("__test_emit_to", { label: "avatar", event: "vask://bridge-test", payload: { b: 2, a: 1 } });
  await log(`event ${JSON.stringify(await event)}`);

  let echoedEmit!: (payload: unknown) => void;
  const own = new Promise((resolve) => (echoedEmit = resolve));
  await listenEvent("vask://bridge-own", (payload) => echoedEmit(payload));
  await emitEvent("vask://bridge-own", { from: "bridge" });
  await log(`emit ${JSON.stringify(await own)}`);
}

main().catch((error: unknown) => log(`error ${String(error)}`));
