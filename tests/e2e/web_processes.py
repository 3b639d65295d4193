"""The WebKit web processes of the application under test, as /proc shows them."""
import os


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
    """The WebKit web processes whose parent is `parent` and that still run."""
    return [int(name) for name in os.listdir("/proc")
            if name.isdigit() and (web_process(name) or (None, None))[1] == parent and alive(name)]


def alive(pid):
    """Whether that web process still runs (a zombie has ended)."""
    found = web_process(pid)
    return found is not None and found[0] != "Z"
