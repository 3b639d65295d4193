"""WebKit opens an inspector port to every page when WEBKIT_INSPECTOR_SERVER is set. A normal start
drops the variable, so the port never opens; only a start for automation (the test program, as
WebKitWebDriver starts the program) keeps it."""
import socket

from harness import App, check, require_display, wait_for

require_display()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


for args, expected in (((), False), (("--automation",), True)):
    port = free_port()
    app = App()
    app.env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{port}"
    try:
        app.start(*args)
        app.wait_window("avatar")
        # The port opens with the first web view: once its page has run a script, it would be open.
        app.wait_log("avatar", "first-script")
        if expected:
            wait_for("the inspector port", lambda: listening(port))
        else:
            check(not listening(port), f"a normal start opened the inspector port {port}")
    finally:
        app.stop()
print("ok")
