"""The README's first command: `scripts/run` builds what the program needs and opens the avatar window.

Runs from the test's build folder, which is already built, so the build step must find nothing to do:
it must neither configure the folder again nor rebuild anything.

The program it runs is the one users run: no test hook is compiled in. Started with "--automation",
an address for each of WebKit's remote inspectors and test pages, it still shows the embedded avatar
page and opens no inspector port; the hooks' names are not in the file at all (they are in
vellora-test, so the search is sound).
"""
import os
import socket

from harness import App, check, geometry, require_display, wait_for
from mcp_support import attempt, character, free_port, mcp_token

require_display()
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAMS = os.path.join(os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")), "src")
HOOK_NAMES = [b"VELLORA_TEST_PAGES", b"VELLORA_TEST_SERVICE", b"VELLORA_TEST_SERVICE_CA", b"VELLORA_TEST_UPDATER_KEY",
              b"VELLORA_TEST_MOCK_CAPTURE", b"VELLORA_TEST_HANG_LIMIT_MS", b"VELLORA_TEST_PING_INTERVAL_MS",
              b"VELLORA_TEST_PING_LOG", b"__test_echo", b"--automation",
              b"webkit_web_context_set_automation_allowed"]
# Each of these alone would open a port to the pages (the remote inspector over WebSocket, over HTTP).
INSPECTOR_VARIABLES = ["WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"]


def hook_names_in(program):
    with open(os.path.join(PROGRAMS, program), "rb") as f:
        data = f.read()
    return [name.decode() for name in HOOK_NAMES if name in data]


def listening(port):
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


check(hook_names_in("vellora-test") == [name.decode() for name in HOOK_NAMES], "the test program lacks its hooks")

inspectors = {variable: free_port() for variable in INSPECTOR_VARIABLES}
mcp = free_port()
app = App(pages=None, command=[os.path.join(ROOT, "scripts", "run"), "--automation"])
app.write_config({"openSettingsOnStart": False, "live": {"mcp": {"enabled": True, "port": mcp}}})
# BUILD_DIR and BUILD_TYPE come from the test's own build (ctest sets them).
app.env.update({variable: f"127.0.0.1:{port}" for variable, port in inspectors.items()})
app.env.update({"VELLORA_TEST_PAGES": os.path.join(ROOT, "tests", "e2e", "pages"),
                "VELLORA_TEST_LOG": app.log_path})
with app:
    avatar = app.wait_window("avatar", timeout=90)
    # The window may be seen before the window manager has given it its size.
    wait_for("the avatar window at 460 x 460", lambda: (geometry(avatar)["Width"], geometry(avatar)["Height"]) == (460, 460))
    output = app.output_text()
    check("Configuring" not in output and "Linking" not in output, f"scripts/run rebuilt the folder:\n{output[-2000:]}")

    # The embedded avatar page reports its character; the test page would not.
    token = mcp_token(app)
    state = wait_for("the character the avatar page reports", lambda: attempt(lambda: character(mcp, token)), timeout=60)
    check(state["character"]["id"] == "vask.miso3d", f"shown: {state['character']}")
    # A port would have opened with the first web view, which has loaded its page by now.
    opened = [f"{variable} ({port})" for variable, port in inspectors.items() if listening(port)]
    check(not opened, f"the program opened inspector ports: {opened}")
    check(not app.log(), f"the test page ran: {app.log()}")
    check(app.running(), "the program ended")

check(hook_names_in("vellora") == [], f"test hooks in the program users run: {hook_names_in('vellora')}")
print("ok")
