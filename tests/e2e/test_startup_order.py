"""The settings window opened at start waits for the avatar page: it opens once that page has loaded,
and after a few seconds anyway when the page never finishes loading (here: an image whose server
accepts the connection and never answers)."""
import os
import shutil
import socket
import tempfile

from harness import HERE, App, check, require_display

LIMIT_SECONDS = 3.0  # kSettingsWaitForAvatar


def pages_with(extra_head):
    """A copy of the test pages whose avatar page reports its load event and carries `extra_head`."""
    folder = tempfile.mkdtemp(prefix="vellora-pages-")
    shutil.copytree(os.path.join(HERE, "pages"), folder, dirs_exist_ok=True)
    index = os.path.join(folder, "index.html")
    with open(index) as f:
        html = f.read()
    loaded = ('<script>addEventListener("load", () => '
              'window.__VELLORA_IPC__.invoke("__test_log", { line: "loaded" }));</script>')
    with open(index, "w") as f:
        f.write(html.replace("</head>", loaded + extra_head + "</head>", 1))
    return folder


require_display()

# The avatar page loads: the settings page starts only after that.
folder = pages_with("")
try:
    with App(pages=folder) as app:
        loaded = app.wait_log("avatar", "loaded")
        settings = app.wait_log("settings", "listening")
        check(settings[0] > loaded[0], f"settings page ran before the avatar page had loaded: {app.log()}")
finally:
    shutil.rmtree(folder, ignore_errors=True)

# The avatar page never finishes loading: the settings window opens anyway, after the wait.
silent = socket.socket()
silent.bind(("127.0.0.1", 0))
silent.listen(4)
folder = pages_with(f'<img src="http://127.0.0.1:{silent.getsockname()[1]}/never.png">')
try:
    with App(pages=folder) as app:
        app.wait_log("avatar", "first-script", timeout=60)
        settings = app.wait_log("settings", "listening")
        waited = settings[0] / 1000.0 - app.started
        check(waited >= LIMIT_SECONDS, f"settings opened {waited:.2f} s after start, before the wait had passed")
        check(not any(e[2] == "loaded" for e in app.entries("avatar")), "the avatar page finished loading after all")
finally:
    silent.close()
    shutil.rmtree(folder, ignore_errors=True)
print("ok")
