"""The tray menu's labels for a test in another language: stands in for the panel's watcher before the
application starts, then answers each line "labels" on standard input with one JSON line: the labels
of the newest item's menu (separators left out), or null while no item has registered."""
import json
import os
import sys

try:
    from tray import Menu, Watcher
except (ImportError, ValueError):
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

watcher = Watcher()
print("ready", flush=True)
for line in sys.stdin:
    labels = None
    if line.strip() == "labels" and watcher.items:
        try:
            labels = [label for _, label, _ in Menu(watcher, *watcher.items[-1]).items() if label is not None]
        except Exception:  # noqa: BLE001 - an item that has not published its menu yet
            labels = None
    print(json.dumps(labels, ensure_ascii=False), flush=True)
