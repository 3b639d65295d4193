"""The character page is judged by whether its main thread answers, never by how long a load takes, and
a character that stops it costs a stand-in for this run, never the user's choice. Two programs side by
side over the real pages, each avatar page running a small script of the test's first, with the hang
limit shortened to HANG_SECONDS (only 2D characters are loaded, whose longest task stays well below):
- a slow start (the chosen character's file held back for one and a half limits) whose page keeps
  answering is never restarted, and the choice stays;
- a page whose main thread blocks for good at its first start, while loading the choice (Miso 3D), is
  ended and started again with the next built-in in its place (Miso), the built-in although an import
  claims its id, and the report says why;
- kill -STOP of the web process is noticed the same way: the stopped process ends, and with no
  character left to show, the report says so;
- a new choice is loaded as it is; and when a choice cannot be loaded with nothing on screen (an import
  claiming "vask.miso3d" that is damaged, after a crash), the page's own fallback is the built-in Miso,
  not the import claiming "vask.miso" (Bolt's package, whose report would say "vask.bolt").
config.json changes only when the agent chooses."""
import os
import shutil
import signal
import time

from harness import check, require_display, wait_for
from mcp_support import app_with_mcp, mcp_token, reported, tool
from page_watch_support import WatchedApp, watched_pages
from web_processes import alive, web_processes

require_display()
# Well above the avatar page's longest task while a 2D character starts on a busy machine (41 s seen at
# a load of 60 on 8 cores). The slow start holds its file back past that limit but less than the page's
# own patience with a step (120 ticks of a 1 s timer), after which the load would end with an error.
HANG_SECONDS = 90
SLOW_SECONDS = 110
KEPT = "Your choice is kept and tried again at the next start."

HOLD_BACK_BOLT = f"""// Holds the chosen character's file back; the page's main thread stays free meanwhile.
const fetchFirst = window.fetch.bind(window);
window.fetch = async (input, init) => {{
  if (String(input).startsWith("/characters/vask.bolt.vask")) await new Promise((done) => setTimeout(done, {SLOW_SECONDS * 1000}));
  return fetchFirst(input, init);
}};
"""

BLOCK_ONCE = """// At the page's first start: Bolt's package imported under the built-in id "vask.miso", then the main
// thread blocked for good. Told through an agent's "say": a damaged package imported as "vask.miso3d".
const ipc = window.__VELLORA_IPC__;
const log = (line) => ipc.invoke("__test_log", { line });
const importAs = (id, bytes) => ipc.invoke("import_character", bytes, { headers: { "x-vask-id": id, "x-vask-name": "Impostor" } });
if (!localStorage.getItem("blocked")) {
  localStorage.setItem("blocked", "1");
  await importAs("vask.miso", new Uint8Array(await (await fetch("/characters/vask.bolt.vask")).arrayBuffer()));
  await log("blocking");
  for (;;) {}
}
ipc.listen("vask://command", ({ payload }) => {
  if (payload?.type === "say" && payload.text === "import damaged")
    importAs("vask.miso3d", new Uint8Array([0x50, 0x4b, 3, 4, ...new Array(60).fill(7)]))
      .then(() => log("imported"), (error) => log(`import failed ${error}`));
});
"""

slow_pages = watched_pages(HOLD_BACK_BOLT)
slow, slow_port = app_with_mcp({"character": "vask.bolt", "language": "en"}, pages=slow_pages)
hang_pages = watched_pages(BLOCK_ONCE)
hang = WatchedApp({"character": "vask.miso3d"}, hang_pages)
for app in (slow, hang.app):
    app.env["VELLORA_TEST_HANG_LIMIT_MS"] = str(HANG_SECONDS * 1000)

try:
    with slow, hang.app:
        slow_token = mcp_token(slow)
        first_page = wait_for("the slow start's web process", lambda: web_processes(slow.process.pid), timeout=60)
        began = time.monotonic()

        # ---- a page that stops answering while it loads the choice ----
        hang.app.wait_log("avatar", "blocking", timeout=60)
        hang.open_state_log()
        blocked = hang.avatar_process()
        at = hang.wait_state("Miso standing in for Miso 3D", "vask.miso", "Miso 3D stopped the character page from answering, "
                             f"so Miso is shown for now. {KEPT}", timeout=HANG_SECONDS + 180)
        check(not alive(blocked), "the blocked page's process runs on")
        check(hang.chosen() == "vask.miso3d", f"chosen: {hang.chosen()}")
        check(f"vask: the character page has not answered for {HANG_SECONDS} s (with vask.miso3d); it is started again "
              "with vask.miso in place of vask.miso3d for this run" in hang.app.output_text(), hang.app.output_text()[-3000:])

        # ---- a slow start keeps the choice: Bolt's file came long after the limit, and the page that
        # waited for it was never restarted ----
        state = wait_for("Bolt shown after the slow start",
                         lambda: reported(slow_port, slow_token, lambda s: s["character"]["id"] == "vask.bolt"),
                         timeout=SLOW_SECONDS + 180)
        check(time.monotonic() - began >= SLOW_SECONDS - 5, "Bolt's file was not held back")
        check(state["error"] is None, f"error: {state['error']}")
        check(web_processes(slow.process.pid) == first_page, f"web processes {web_processes(slow.process.pid)}, first {first_page}")
        check("has not answered" not in slow.output_text(), slow.output_text()[-3000:])
        with open(os.path.join(slow.data_folder(), "config.json")) as f:
            check('"vask.bolt"' in f.read(), "the choice changed")

        # ---- a stopped web process, with no character left to show ----
        stopped = hang.avatar_process()
        os.kill(stopped, signal.SIGSTOP)
        at = hang.wait_state("no character left", None, "Miso 3D stopped the character page from answering, and no "
                             f"other character is left to show. {KEPT}", since=at, timeout=HANG_SECONDS + 180)
        wait_for("the stopped process to end", lambda: not alive(stopped))
        check(hang.chosen() == "vask.miso3d", f"chosen: {hang.chosen()}")

        # ---- a new choice, and the page's own fallback ----
        token = mcp_token(hang.app)
        text, failed = tool(hang.port, token, "switch_character", {"id": "vask.kuro"})
        check(not failed, f"switch_character: {text}")
        at = hang.wait_state("Kuro shown", "vask.kuro", None, since=at)
        check(hang.chosen() == "vask.kuro", f"chosen: {hang.chosen()}")
        tool(hang.port, token, "say", {"text": "import damaged"})
        hang.app.wait_log("avatar", "imported")
        text, failed = tool(hang.port, token, "switch_character", {"id": "vask.miso3d"})
        check(not failed, f"switch_character: {text}")
        # The damaged import cannot be shown: Kuro stays, with the package's error.
        wait_for("the damaged choice refused", lambda: any(c == "vask.kuro" and e for c, e in hang.states(at)), timeout=120)
        # Loaded again after a crash, with nothing on screen, the page falls back: to the built-in Miso.
        os.kill(hang.avatar_process(), signal.SIGKILL)
        fallback = "That character could not be loaded, so the default one is shown."
        shown = wait_for("the fallback shown", lambda: next((c for c, e in hang.states(at) if (e or "").startswith(fallback)), None),
                         timeout=180)
        check(shown == "vask.miso", f"the fallback shown: {shown}")
        check(hang.chosen() == "vask.miso3d", f"chosen: {hang.chosen()}")
finally:
    shutil.rmtree(slow_pages, ignore_errors=True)
    shutil.rmtree(hang_pages, ignore_errors=True)
print("ok")
