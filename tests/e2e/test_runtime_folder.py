"""A runtime folder that cannot take the hand-over socket (stale after su or sudo -E: it does not
exist) does not stop the program: it starts, and a second launch still finds it."""
from harness import SECOND_LAUNCH_SECONDS, App, check, require_display

require_display()
app = App()
app.env["XDG_RUNTIME_DIR"] = "/nonexistent/run"
with app:
    app.wait_window("avatar")
    code, seconds = app.launch_again()
    check(code == 0 and seconds < SECOND_LAUNCH_SECONDS, f"second launch: code {code}, {seconds:.2f} s")
    check(app.running(), f"the first copy ended: {app.output_text()[-2000:]}")
print("ok")
