"""Shared by the tests of the avatar page's watch (test_page_hang, test_page_crash): the real pages, the
avatar page optionally running a script of the test's first, and a settings window whose test page logs
every state the back end sends ("state <character id or -> <error or ->", then "listed <number of
characters listed>"), so the state is seen also while no character is shown."""
import os
import tempfile

from harness import BINARY, check, wait_for
from mcp_support import app_with_mcp
from web_processes import web_processes

REAL_PAGES = os.path.join(os.path.dirname(BINARY), "assets", "ui-dist")

STATE_LOG = """<!doctype html><meta charset="utf-8"><title>state log</title>
<script type="module">
const ipc = window.__VELLORA_IPC__;
const log = (line) => ipc.invoke("__test_log", { line });
await ipc.listen("vask://state", ({ payload }) => {
  log(`state ${payload?.character?.id ?? "-"} ${payload?.error ?? "-"}`);
  log(`listed ${payload?.characters?.length ?? 0}`);
});
await log("listening");
</script>
"""


def watched_pages(first_script=None):
    """A folder of pages: the state log as settings.html and, with `first_script`, the real avatar page
    running that script before its own (everything else is the program's own)."""
    folder = tempfile.mkdtemp(prefix="vellora-watch-")
    with open(os.path.join(folder, "settings.html"), "w") as f:
        f.write(STATE_LOG)
    if first_script is not None:
        with open(os.path.join(REAL_PAGES, "index.html")) as f:
            page = f.read()
        own = page.index('<script type="module"')
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(page[:own] + '<script type="module" src="/test-first.js"></script>' + page[own:])
        with open(os.path.join(folder, "test-first.js"), "w") as f:
            f.write(first_script)
    return folder


class WatchedApp:
    """The program over those pages with its MCP server on, the settings window closed until
    open_state_log(); tells the avatar's web process from the settings window's."""

    def __init__(self, settings, pages):
        self.app, self.port = app_with_mcp({"language": "en", **settings}, pages=pages)
        self.settings_process = None

    def open_state_log(self):
        """Opens the settings window (a second launch does) once the avatar's page is the only one."""
        avatar = wait_for("the avatar's web process", lambda: web_processes(self.app.process.pid), timeout=60)
        check(len(avatar) == 1, f"web processes before the settings window: {avatar}")
        self.app.launch_again()
        self.app.wait_log("settings", "listening", timeout=60)
        others = [pid for pid in web_processes(self.app.process.pid) if pid not in avatar]
        check(len(others) == 1, f"the settings window's web process: {others}")
        self.settings_process = others[0]

    def avatar_process(self, apart=(), timeout=60):
        """The avatar's web process (not the settings window's, nor one in `apart`), once there is one."""
        found = wait_for("the avatar's web process",
                         lambda: [p for p in web_processes(self.app.process.pid) if p != self.settings_process and p not in apart],
                         timeout=timeout)
        check(len(found) == 1, f"the avatar's web processes: {found}")
        return found[0]

    def states(self, since=0):
        """(character, error) of each state the settings window heard, from the `since`-th log line on."""
        out = []
        for _, _, text in self.app.entries("settings")[since:]:
            if text.startswith("state "):
                character, error = text[len("state "):].split(" ", 1)
                out.append((None if character == "-" else character, None if error == "-" else error))
        return out

    def wait_state(self, what, character, error, since=0, timeout=120):
        """Waits until the settings window hears that state; the log position after it."""
        def heard():
            for index, (_, _, text) in enumerate(self.app.entries("settings")[since:]):
                if text == f"state {character or '-'} {error or '-'}":
                    return since + index + 1
            return None
        return wait_for(what, heard, timeout=timeout)

    def chosen(self):
        import json
        with open(os.path.join(self.app.data_folder(), "config.json")) as f:
            return json.load(f).get("character")
