import { ipc, log, check, sameBytes } from "./common.js";

let presses = 0;
document.getElementById("stage").addEventListener("mousedown", (event) => {
  log("pressed");
  // The third press asks for click-through, after which no press may arrive.
  if (++presses === 3) ipc.invoke("__test_click_through", { on: true }).then(() => log("click-through-on"));
  if (event.button === 0 && event.detail === 1) ipc.startDragging().then(() => log("drag-started"), (e) => log("drag-fail " + e));
});

window.addEventListener("message", (event) => {
  if (event.data && event.data.foreign !== undefined) log("foreign " + event.data.foreign);
});

await check("json", async () => {
  const args = { z: 1, a: [1, "x", { k: null }], "é": "ngủ" };
  const back = await ipc.invoke("__test_echo", args);
  return JSON.stringify(back) === JSON.stringify(args) || back;
});
await check("bytes", async () => {
  const body = new Uint8Array(1 << 20).map((_, i) => (i * 7) & 255);
  const back = await ipc.invoke("__test_echo", body);
  return (back instanceof ArrayBuffer && sameBytes(back, body)) || String(back);
});
await check("headers", async () => {
  const name = "Mèo ngủ 100%.vask";
  const back = await ipc.invoke("__test_headers", new Uint8Array([1, 2, 3]), { headers: { "x-vask-name": name } });
  return (back.raw === true && back.window === "avatar" && back.headers["x-vask-name"] === name) || back;
});
await check("error", async () => {
  try {
    await ipc.invoke("__test_fail", {});
    return "resolved";
  } catch (error) {
    return error === "That file is too large." || error;
  }
});
await check("later", async () => (await ipc.invoke("__test_later")) === "later");
await check("refusal", async () => {
  try {
    await ipc.invoke("plugin:window|set_position", { x: 0, y: 0 });
    return "resolved";
  } catch (error) {
    return error === "plugin:window|set_position not allowed" || error;
  }
});

// A page of another origin (an opaque-origin frame) gets every command refused.
const frame = document.createElement("iframe");
frame.sandbox = "allow-scripts";
frame.style.display = "none";
frame.srcdoc = `<script>
  fetch("ipc://localhost/__test_log", { method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ line: "foreign-ran" }) })
    .then((r) => parent.postMessage({ foreign: "status-" + r.status }, "*"),
          () => parent.postMessage({ foreign: "blocked" }, "*"));
<\/script>`;
document.body.appendChild(frame);

let pinged = false;
await ipc.listen("vask://ping", (record) => log("got " + record.event + " " + JSON.stringify(record.payload)));
await ipc.listen("vask://settings-ready", async () => {
  log("ready-seen");
  if (pinged) return;
  pinged = true;
  await ipc.invoke("__test_emit_to", { label: "avatar", event: "vask://ping", payload: { z: 1, a: "avatar" } });
  await ipc.invoke("__test_emit_to", { label: "settings", event: "vask://ping", payload: { z: 2, a: "settings" } });
});
await log("listening");
// The stage draws with WebGL: it must be there.
await check("webgl", async () => {
  const canvas = document.createElement("canvas");
  const gl = canvas.getContext("webgl2") || canvas.getContext("webgl");
  return gl !== null || "no WebGL context";
});

// Navigation away from our origin (what a file dropped on the window would do) is refused: the page stays.
window.open("https://example.com/");
// (Another host of our own scheme: it would load at once if it were allowed.)
location.href = "vellora://elsewhere/index.html";
setTimeout(() => log("still-here " + location.href), 1500);

// A hidden window (as the tracker's) loads and runs its page.
await ipc.invoke("__test_open_tracker");
