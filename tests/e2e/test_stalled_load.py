"""A character that never shows gives way: its page's web process is ended and the page started again
with the character shown before it, or with the page's own fallback, and the report says why. Two
loads that never end, watched side by side:
- a test avatar page that never returns to its event loop: ended, and started again with the default
  character's fallback chosen;
- the real pages, switching from Miso to a built-in character whose file is never answered (a FIFO
  among the test pages, which the embedded assets fill in around): Miso is chosen and shown again,
  and the report carries the reason."""
import json
import os
import shutil
import tempfile

from harness import HERE, App, check, require_display, wait_for
from mcp_support import app_with_mcp, mcp_token, reported, tool
from web_processes import alive, web_processes

require_display()
# The limit is 30 s; the page then starts again and loads. Generous for a busy machine.
GIVE_WAY_SECONDS = 120

busy = App(pages=os.path.join(HERE, "stalled_pages"))
busy.env["VELLORA_TEST_WATCH_STAGE"] = "1"
busy.write_config({"openSettingsOnStart": False})

unanswered = tempfile.mkdtemp(prefix="vellora-stalled-")
os.makedirs(os.path.join(unanswered, "characters"))
os.mkfifo(os.path.join(unanswered, "characters", "vask.bolt.vask"))
real, port = app_with_mcp({"character": "vask.miso", "language": "en"}, pages=unanswered)
real.env["VELLORA_TEST_WATCH_STAGE"] = "1"


def settings(app):
    with open(os.path.join(app.data_folder(), "config.json")) as f:
        return json.load(f)


try:
    with busy, real:
        busy.wait_window("avatar")
        busy.wait_log("avatar", "start - -")
        stuck = web_processes(busy.process.pid)
        check(len(stuck) == 1, f"web processes of the stalled page: {stuck}")

        real.wait_window("avatar")
        token = mcp_token(real)
        # Switching checks the id against the characters the page has listed.
        shown = wait_for("Miso shown, the characters listed", lambda: reported(port, token, lambda s: s["characters"]), timeout=60)
        check(shown["character"]["id"] == "vask.miso", f"shown: {shown['character']}")
        text, failed = tool(port, token, "switch_character", {"id": "vask.bolt"})
        check(not failed, f"switch_character: {text}")

        # Nothing was shown before the busy page: vask.miso3d gives way to its fallback.
        busy.wait_log("avatar", "start ?stalled=vask.miso3d vask.miso", timeout=GIVE_WAY_SECONDS)
        wait_for("the stalled page's process to end", lambda: not any(alive(pid) for pid in stuck))
        check(settings(busy).get("character") == "vask.miso", f"chosen: {settings(busy).get('character')}")
        check("vask: the character vask.miso3d has not shown within 30 s; the avatar page starts again with vask.miso"
              in busy.output_text(), busy.output_text()[-2000:])

        # Miso was on screen before Bolt: Miso again, and the report says why.
        again = wait_for("Miso shown again, with the reason", lambda: reported(port, token, lambda s: s["error"]), timeout=GIVE_WAY_SECONDS)
        check(again["character"]["id"] == "vask.miso", f"shown: {again['character']}")
        check(again["error"] == "That character took too long to load.", f"error: {again['error']}")
        check(settings(real).get("character") == "vask.miso", f"chosen: {settings(real).get('character')}")
        check("vask: the character vask.bolt has not shown within 30 s; the avatar page starts again with vask.miso"
              in real.output_text(), real.output_text()[-2000:])
finally:
    shutil.rmtree(unanswered, ignore_errors=True)
print("ok")
