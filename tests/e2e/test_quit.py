"""Quitting ends every web process of the application, also those whose page never stops running a
script: two seconds after the program has ended, none of them is left. The program ends so whether the
avatar window is closed or the program is sent SIGTERM, SIGINT or SIGHUP, each with exit code 0."""
import os
import signal

from harness import HERE, App, check, close_window, require_display, wait_for
from web_processes import alive, web_processes

require_display()

WAYS = [
    ("closing the avatar window", lambda app, avatar: close_window(avatar)),
    ("SIGTERM", lambda app, avatar: app.process.send_signal(signal.SIGTERM)),
    ("SIGINT", lambda app, avatar: app.process.send_signal(signal.SIGINT)),
    ("SIGHUP", lambda app, avatar: app.process.send_signal(signal.SIGHUP)),
]

for way, end in WAYS:
    with App(pages=os.path.join(HERE, "busy_pages")) as app:
        avatar = app.wait_window("avatar")
        app.wait_log("avatar", "busy")
        app.wait_log("settings", "busy")
        busy = web_processes(app.process.pid)
        check(len(busy) >= 2, f"{way}: web processes of the two busy pages: {busy}")

        end(app, avatar)
        code = app.wait_exit(timeout=20)
        check(code == 0, f"{way}: exit code {code}")
        try:
            wait_for(f"{way}: every web process to end", lambda: not any(alive(pid) for pid in busy), timeout=2)
        finally:
            for pid in busy:  # never leave one running past the test
                if alive(pid):
                    os.kill(pid, 9)
print("ok")
