"""The character page is judged by whether its main thread answers, never by how long a load takes, and
a character that stops it costs a stand-in for this run, never the user's choice. The real pages, each
with a small script of the test's run first, and a hang limit of HANG_SECONDS:
- a slow start (the chosen character's file held back for four limits) whose page keeps answering is
  never restarted, and config.json is unchanged;
- a page whose main thread blocks for good (the script, told through an agent's "say") is ended and
  started again with the next character of the chain in place of the choice, and the report says why;
- kill -STOP of the web process is noticed the same way: the stopped process ends, and the stand-in on
  screen gives way to the next one, the built-in Miso, not an import claiming its id;
- a new choice is loaded as it is; when it cannot be (an import claiming "vask.miso3d" that is damaged)
  and nothing is on screen, the page's own fallback is the built-in Miso, not an import claiming
  "vask.miso" (Bolt's package, whose report would say "vask.bolt");
config.json changes only when the agent chooses."""
import json
import os
import shutil
import signal
import tempfile
import time

from harness import BINARY, check, require_display, wait_for
from mcp_support import app_with_mcp, mcp_token, reported, tool
from web_processes import alive, web_processes

require_display()
REAL_PAGES = os.path.join(os.path.dirname(BINARY), "assets", "ui-dist")
# Above the avatar page's longest task while a built-in character starts on a busy machine (Miso 3D's
# shader compiles), so only the test's own hangs count.
HANG_SECONDS = 20
SLOW_SECONDS = 4 * HANG_SECONDS
# How long a stand-in (Miso 3D in the software renderer) may take to show on a busy machine.
SHOWN_SECONDS = 120

HOLD_BACK_BOLT = f"""// Holds the chosen character's file back; the page's main thread stays free meanwhile.
const fetchFirst = window.fetch.bind(window);
window.fetch = async (input, init) => {{
  if (String(input).startsWith("/characters/vask.bolt.vask")) await new Promise((done) => setTimeout(done, {SLOW_SECONDS * 1000}));
  return fetchFirst(input, init);
}};
"""

HANG_ON_SAY = """// Told through an agent's "say": blocks the page's main thread for good, or imports characters that
// claim the built-ins' ids (Bolt's package as "vask.miso", a damaged one as "vask.miso3d").
const ipc = window.__VELLORA_IPC__;
async function importImpostors() {
  const bolt = new Uint8Array(await (await fetch("/characters/vask.bolt.vask")).arrayBuffer());
  await ipc.invoke("import_character", bolt, { headers: { "x-vask-id": "vask.miso", "x-vask-name": "Impostor" } });
  const damaged = new Uint8Array([0x50, 0x4b, 3, 4, ...new Array(60).fill(7)]);
  await ipc.invoke("import_character", damaged, { headers: { "x-vask-id": "vask.miso3d", "x-vask-name": "Damaged" } });
}
ipc.listen("vask://command", ({ payload }) => {
  if (payload?.type !== "say") return;
  if (payload.text === "hang now") for (;;) {}
  if (payload.text === "import impostors")
    importImpostors().then(() => ipc.invoke("__test_log", { line: "imported" }),
                           (error) => ipc.invoke("__test_log", { line: `import failed ${error}` }));
});
"""


def pages_with(script):
    """The real pages, the avatar page running `script` before its own."""
    folder = tempfile.mkdtemp(prefix="vellora-hang-")
    with open(os.path.join(REAL_PAGES, "index.html")) as f:
        page = f.read()
    own = page.index('<script type="module"')
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write(page[:own] + '<script type="module" src="/test-first.js"></script>' + page[own:])
    with open(os.path.join(folder, "test-first.js"), "w") as f:
        f.write(script)
    return folder


def chosen(app):
    with open(os.path.join(app.data_folder(), "config.json")) as f:
        return json.load(f).get("character")


def only_web_process(app):
    found = web_processes(app.process.pid)
    check(len(found) == 1, f"web processes (the settings window is closed): {found}")
    return found[0]


def standing_in(port, token, shown, error):
    """The state once `shown` is on screen with that error."""
    return wait_for(f"{shown} shown with the error {error!r}",
                    lambda: reported(port, token, lambda s: s["character"]["id"] == shown and s["error"] == error),
                    timeout=SHOWN_SECONDS)


slow_pages = pages_with(HOLD_BACK_BOLT)
hang_pages = pages_with(HANG_ON_SAY)
slow, slow_port = app_with_mcp({"character": "vask.bolt", "language": "en"}, pages=slow_pages)
hang, hang_port = app_with_mcp({"character": "vask.bolt", "language": "en"}, pages=hang_pages)
for app in (slow, hang):
    app.env["VELLORA_TEST_HANG_LIMIT_MS"] = str(HANG_SECONDS * 1000)

try:
    with slow, hang:
        # ---- a slow start keeps the choice ----
        slow.wait_window("avatar")
        saved = open(os.path.join(slow.data_folder(), "config.json")).read()
        slow_token = mcp_token(slow)
        page = wait_for("the avatar's web process", lambda: web_processes(slow.process.pid), timeout=60)
        began = time.monotonic()

        # ---- a page that stops answering ----
        hang.wait_window("avatar")
        token = mcp_token(hang)
        wait_for("Bolt shown, the characters listed",
                 lambda: reported(hang_port, token, lambda s: s["character"]["id"] == "vask.bolt" and s["characters"]),
                 timeout=SHOWN_SECONDS)
        tool(hang_port, token, "say", {"text": "import impostors"})
        hang.wait_log("avatar", "imported", timeout=60)
        blocked = only_web_process(hang)
        tool(hang_port, token, "say", {"text": "hang now"})
        standing_in(hang_port, token, "vask.miso3d", "Bolt stopped the character page from answering, so Miso 3D is shown "
                    "for now. Your choice is kept and tried again at the next start.")
        check(not alive(blocked), "the blocked page's process runs on")
        check(chosen(hang) == "vask.bolt", f"chosen: {chosen(hang)}")
        check(f"vask: the character page has not answered for {HANG_SECONDS} s (with vask.bolt); it is started again with "
              "vask.miso3d in place of vask.bolt for this run" in hang.output_text(), hang.output_text()[-3000:])

        # Bolt's file came long after the limit, and the page that waited for it was never restarted.
        state = wait_for("Bolt shown after the slow start",
                         lambda: reported(slow_port, slow_token, lambda s: s["character"]["id"] == "vask.bolt"),
                         timeout=SLOW_SECONDS + SHOWN_SECONDS)
        check(time.monotonic() - began >= SLOW_SECONDS - 1, "Bolt's file was not held back")
        check(state["error"] is None, f"error: {state['error']}")
        check(web_processes(slow.process.pid) == page, f"web processes {web_processes(slow.process.pid)}, first {page}")
        check("has not answered" not in slow.output_text(), slow.output_text()[-3000:])
        check(open(os.path.join(slow.data_folder(), "config.json")).read() == saved, "config.json changed")

        # ---- a stopped web process ----
        stopped = only_web_process(hang)
        os.kill(stopped, signal.SIGSTOP)
        standing_in(hang_port, token, "vask.miso", "Bolt stopped the character page from answering, so Miso is shown for "
                    "now. Your choice is kept and tried again at the next start.")
        wait_for("the stopped process to end", lambda: not alive(stopped))
        check(chosen(hang) == "vask.bolt", f"chosen: {chosen(hang)}")

        # ---- a new choice, and the page's own fallback ----
        text, failed = tool(hang_port, token, "switch_character", {"id": "vask.miso3d"})
        check(not failed, f"switch_character: {text}")
        # The damaged import cannot be shown: Miso stays, with the package's error.
        wait_for("the damaged choice refused",
                 lambda: reported(hang_port, token, lambda s: s["character"]["id"] == "vask.miso" and s["error"]
                                  and "could not be loaded" not in s["error"] and "stopped" not in s["error"]),
                 timeout=SHOWN_SECONDS)
        # Started again with nothing on screen, the page falls back, to the built-in Miso.
        crashed = only_web_process(hang)
        os.kill(crashed, signal.SIGKILL)
        state = wait_for("the built-in Miso as the fallback",
                         lambda: reported(hang_port, token, lambda s: (s["error"] or "").startswith(
                             "That character could not be loaded, so the default one is shown.")),
                         timeout=SHOWN_SECONDS)
        check(state["character"]["id"] == "vask.miso", f"the fallback shown: {state['character']}")
        check(chosen(hang) == "vask.miso3d", f"chosen: {chosen(hang)}")
finally:
    shutil.rmtree(slow_pages, ignore_errors=True)
    shutil.rmtree(hang_pages, ignore_errors=True)
print("ok")
