"""A web process that ends without being asked does not freeze the character: with the real pages,
kill -9 of the avatar's web process loads the page again in a new one, the character is drawn and
reported again, and the MCP server answers from the new page's report."""
import os
import signal

from harness import check, require_display, wait_for
from mcp_support import app_with_mcp, mcp_token, reported
from screenshots import lit, screenshot
from web_processes import alive, web_processes

require_display()

app, port = app_with_mcp()
with app:
    avatar = app.wait_window("avatar")
    token = mcp_token(app)
    state = wait_for("the character reported", lambda: reported(port, token), timeout=60)
    check(state["character"]["id"] == "vask.miso3d", f"shown: {state['character']}")
    drawn = wait_for("the character drawn", lambda: lit(screenshot(avatar, "page-crash-before.png")) or None, timeout=60)

    # The settings window is not open: the avatar's page is the one web process.
    pages = web_processes(app.process.pid)
    check(len(pages) == 1, f"web processes: {pages}")
    os.kill(pages[0], signal.SIGKILL)
    wait_for("the killed process to end", lambda: not alive(pages[0]))
    again = wait_for("the page in a new web process", lambda: [pid for pid in web_processes(app.process.pid) if pid != pages[0]],
                     timeout=30)
    check(len(again) == 1, f"web processes after the reload: {again}")

    # The report comes from the new page: it was made after the first one had ended.
    state = wait_for("the character reported again", lambda: reported(port, token), timeout=60)
    check(state["character"]["id"] == "vask.miso3d" and state["error"] is None, f"after the reload: {state}")
    wait_for(f"the character drawn again (as much as the {drawn:.3f} lit before)",
             lambda: lit(screenshot(avatar, "page-crash-after.png")) > drawn * 0.8, timeout=60)
    check("the page of window avatar ended (crashed); it is loaded again" in app.output_text(), app.output_text()[-2000:])
    check(app.running(), "the program ended")
print("ok")
