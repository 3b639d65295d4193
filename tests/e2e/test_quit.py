"""Quitting ends every web process of the application, also those whose page never stops running a
script: two seconds after the program has ended, none of them is left."""
import os

from harness import HERE, App, check, close_window, require_display, wait_for

require_display()


def web_process(pid):
    """(state letter, parent id) of a WebKit web process, or None for any other process or none."""
    try:
        if os.path.basename(os.readlink(f"/proc/{pid}/exe")) != "WebKitWebProcess":
            return None
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return fields[0], int(fields[1])
    except (OSError, IndexError, ValueError):
        return None


def web_processes(parent):
    """The WebKit web processes whose parent is `parent`."""
    return [int(name) for name in os.listdir("/proc")
            if name.isdigit() and (web_process(name) or (None, None))[1] == parent]


def alive(pid):
    """Whether that web process still runs (a zombie has ended)."""
    found = web_process(pid)
    return found is not None and found[0] != "Z"


with App(pages=os.path.join(HERE, "busy_pages")) as app:
    avatar = app.wait_window("avatar")
    app.wait_log("avatar", "busy")
    app.wait_log("settings", "busy")
    busy = web_processes(app.process.pid)
    check(len(busy) >= 2, f"web processes of the two busy pages: {busy}")

    close_window(avatar)
    code = app.wait_exit(timeout=20)
    check(code == 0, f"exit code {code}")
    try:
        wait_for("every web process to end", lambda: not any(alive(pid) for pid in busy), timeout=2)
    finally:
        for pid in busy:  # never leave one running past the test
            if alive(pid):
                os.kill(pid, 9)
print("ok")
