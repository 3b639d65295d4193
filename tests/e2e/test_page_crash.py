"""A web process that ends without being asked never leaves the character frozen, however often it
happens. With the real avatar page (and a test page in the settings window that logs every state it
hears): kill -9 of the avatar's web process five times in a row, each time once Bolt is back, loads the
page again every time, after pauses that double (1, 2, 4, 8 s); while the page is gone, the state the
settings window hears has no character and says the page crashed; and during the fifth pause (16 s)
an agent's new choice loads the page at once. Every state heard lists the characters, the first of a
page loaded again too (an agent chooses among them). The settings window's own page comes back the same
way."""
import os
import shutil
import signal
import time

from harness import check, require_display, wait_for
from mcp_support import mcp_token, reported, tool
from page_watch_support import WatchedApp, watched_pages

require_display()

CRASHED = "The character page crashed and is started again."

pages = watched_pages()
watched = WatchedApp({"character": "vask.bolt"}, pages)
app, port = watched.app, watched.port


def bolt_back():
    """Bolt shown and the characters listed (an agent chooses among them)."""
    return reported(port, token, lambda s: s["character"]["id"] == "vask.bolt" and s["characters"])


try:
    with app:
        token = mcp_token(app)
        wait_for("Bolt shown", bolt_back, timeout=120)
        watched.open_state_log()
        page = watched.avatar_process()

        for crash, pause in enumerate([1, 2, 4, 8, 16], start=1):
            at = len(app.entries("settings"))
            os.kill(page, signal.SIGKILL)
            killed = time.monotonic()
            watched.wait_state(f"crash {crash} heard in the settings window", None, CRASHED, since=at, timeout=30)
            if pause == 16:
                # An agent chooses while the page waits out its pause: it comes back at once.
                text, failed = tool(port, token, "switch_character", {"id": "vask.kuro"})
                check(not failed, f"switch_character: {text}")
            page = watched.avatar_process(apart=[page], timeout=pause + 60)
            waited = time.monotonic() - killed
            if pause < 16:
                check(waited >= pause - 0.5, f"crash {crash}: loaded again after {waited:.1f} s, before its {pause} s pause")
                check(f"vask: the character page crashed; it is loaded again in {pause} s" in app.output_text(),
                      app.output_text()[-3000:])
                wait_for(f"Bolt back after crash {crash}", bolt_back, timeout=120)
            else:
                check("vask: the settings changed; the character page is loaded again now" in app.output_text(),
                      app.output_text()[-3000:])
                wait_for("Kuro shown", lambda: reported(port, token, lambda s: s["character"]["id"] == "vask.kuro"), timeout=120)

        listed = [text for _, _, text in app.entries("settings") if text.startswith("listed ")]
        check(listed and "listed 0" not in listed, f"the characters each state listed: {listed}")

        # The settings window's page is the shell's to load again.
        listening = sum(1 for e in app.entries("settings") if e[2] == "listening")
        os.kill(watched.settings_process, signal.SIGKILL)
        wait_for("the settings page loaded again",
                 lambda: sum(1 for e in app.entries("settings") if e[2] == "listening") > listening, timeout=60)
        check("vask: the page of window settings ended (crashed); it is loaded again in 1 s" in app.output_text(),
              app.output_text()[-3000:])
        check(app.running(), "the program ended")
finally:
    shutil.rmtree(pages, ignore_errors=True)
print("ok")
