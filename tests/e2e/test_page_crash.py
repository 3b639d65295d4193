"""A web process that ends without being asked never leaves the character frozen, however often it
happens. With the real avatar page (and a test page in the settings window that logs every state it
hears): kill -9 of the avatar's web process five times in a row, each time once Bolt is back, loads the
page again every time, after pauses that double (1, 2, 4, 8 s); while the page is gone, the state the
settings window hears has no character and says the page crashed; and during the fifth pause (16 s)
an agent's new choice loads the page at once. The settings window's own page comes back the same way."""
import os
import shutil
import signal
import tempfile
import time

from harness import check, require_display, wait_for
from mcp_support import app_with_mcp, mcp_token, reported, tool
from web_processes import web_processes

require_display()

CRASHED = "The character page crashed and is started again."
STATE_LOG = """<!doctype html><meta charset="utf-8"><title>state log</title>
<script type="module">
const ipc = window.__VELLORA_IPC__;
const log = (line) => ipc.invoke("__test_log", { line });
await ipc.listen("vask://state", ({ payload }) => log(`state ${payload?.character?.id ?? "-"} ${payload?.error ?? "-"}`));
await log("listening");
</script>
"""

pages = tempfile.mkdtemp(prefix="vellora-crash-")
with open(os.path.join(pages, "settings.html"), "w") as f:
    f.write(STATE_LOG)
app, port = app_with_mcp({"character": "vask.bolt", "language": "en"}, pages=pages)


def bolt_back():
    return reported(port, token, lambda s: s["character"]["id"] == "vask.bolt")


try:
    with app:
        app.wait_window("avatar")
        token = mcp_token(app)
        wait_for("Bolt shown", bolt_back, timeout=120)
        avatar = web_processes(app.process.pid)
        check(len(avatar) == 1, f"web processes before the settings window: {avatar}")
        # A second launch opens the settings window, whose page logs the states.
        app.launch_again()
        app.wait_log("settings", "listening", timeout=60)
        settings = [pid for pid in web_processes(app.process.pid) if pid not in avatar]
        check(len(settings) == 1, f"the settings window's web process: {settings}")
        page = avatar[0]

        for crash, pause in enumerate([1, 2, 4, 8, 16], start=1):
            logged = len(app.entries("settings"))
            os.kill(page, signal.SIGKILL)
            killed = time.monotonic()
            wait_for(f"crash {crash} heard in the settings window",
                     lambda: any(e[2] == f"state - {CRASHED}" for e in app.entries("settings")[logged:]))
            if pause == 16:
                # An agent chooses while the page waits out its pause: it comes back at once.
                text, failed = tool(port, token, "switch_character", {"id": "vask.kuro"})
                check(not failed, f"switch_character: {text}")
            fresh = lambda: [pid for pid in web_processes(app.process.pid) if pid != page and pid not in settings]
            found = wait_for(f"the page loaded again after crash {crash}", fresh, timeout=pause + 60)
            waited = time.monotonic() - killed
            check(len(found) == 1, f"web processes after crash {crash}: {found}")
            if pause < 16:
                check(waited >= pause - 0.5, f"crash {crash}: loaded again after {waited:.1f} s, before its {pause} s pause")
                check(f"vask: the character page crashed; it is loaded again in {pause} s" in app.output_text(),
                      app.output_text()[-3000:])
                wait_for(f"Bolt back after crash {crash}", bolt_back, timeout=120)
            else:
                check(waited < pause, f"loaded again {waited:.1f} s after the crash, not at once for the new choice")
                check("vask: the settings changed; the character page is loaded again now" in app.output_text(),
                      app.output_text()[-3000:])
                wait_for("Kuro shown", lambda: reported(port, token, lambda s: s["character"]["id"] == "vask.kuro"), timeout=120)
            page = found[0]

        # The settings window's page is the shell's to load again.
        listening = sum(1 for e in app.entries("settings") if e[2] == "listening")
        os.kill(settings[0], signal.SIGKILL)
        wait_for("the settings page loaded again",
                 lambda: sum(1 for e in app.entries("settings") if e[2] == "listening") > listening, timeout=60)
        check("vask: the page of window settings ended (crashed); it is loaded again in 1 s" in app.output_text(),
              app.output_text()[-3000:])
        check(app.running(), "the program ended")
finally:
    shutil.rmtree(pages, ignore_errors=True)
print("ok")
