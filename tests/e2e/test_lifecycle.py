"""One running copy and every way it ends.

- Closing the settings window leaves the application running.
- A second launch (with arguments, which change nothing, however many) exits 0 within about a second (on a quiet
  machine), creates no window of its own, and brings the first copy's settings window forward, creating it when
  closed, restoring it when minimised.
- Launches that share the data folder find the running copy whatever their XDG_RUNTIME_DIR (another
  one, or none).
- Closing the avatar window ends the process with exit code 0.
"""
import os
import time

from harness import SECOND_LAUNCH_SECONDS, App, active_window, check, close_window, require_display, run, wait_for

require_display()
with App() as app:
    avatar = app.wait_window("avatar")
    settings = app.wait_window("settings")
    app.wait_log("settings", "listening")

    close_window(settings)
    app.wait_no_window("settings")
    time.sleep(0.5)
    check(app.running(), "closing the settings window ended the application")

    LAUNCHES = [
        # what, arguments
        ("a file and a flag", ("/some/file.vask", "--flag")),
        ("100 KiB of arguments", tuple(f"/some/{n:03}-" + "x" * 1015 for n in range(100))),
    ]
    for what, args in LAUNCHES:
        if "settings" in app.windows():
            close_window(settings)
            app.wait_no_window("settings")
        code, seconds = app.launch_again(*args)
        check(code == 0, f"{what}: second launch exit code {code}")
        check(seconds < SECOND_LAUNCH_SECONDS, f"{what}: second launch took {seconds:.2f} s")
        reopened = app.wait_window("settings")
        check(reopened != settings, f"{what}: settings window was not rebuilt")
        try:
            wait_for("settings window to be focused", lambda: active_window() == int(reopened))
        except AssertionError:
            print("active", hex(active_window() or 0), app.windows(), run("xprop", "-id", reopened, "_NET_WM_STATE", "_NET_WM_USER_TIME", "WM_HINTS"))
            raise
        settings = reopened
    # (The avatar test page also opens a hidden "tracker" window of its own.)
    check(set(app.windows()) - {"tracker"} == {"avatar", "settings"}, f"windows: {app.windows()}")

    # Minimised and behind: the next launch restores and focuses it.
    run("xdotool", "windowminimize", "--sync", reopened)
    run("xdotool", "windowactivate", "--sync", avatar)
    code, seconds = app.launch_again()
    check(code == 0 and seconds < SECOND_LAUNCH_SECONDS, f"second launch: code {code}, {seconds:.2f} s")
    wait_for("minimised settings window to come back", lambda: active_window() == int(reopened))
    check(app.windows().get("settings") == reopened, "settings window was rebuilt instead of brought forward")

    other_runtime = os.path.join(app.root, "other-runtime")
    os.makedirs(other_runtime, mode=0o700)
    for runtime in (other_runtime, None):
        code, seconds = app.launch_again(env={"XDG_RUNTIME_DIR": runtime})
        check(code == 0 and seconds < SECOND_LAUNCH_SECONDS, f"launch with XDG_RUNTIME_DIR={runtime}: code {code}, {seconds:.2f} s")
    check(set(app.windows()) - {"tracker"} == {"avatar", "settings"}, f"windows: {app.windows()}")

    close_window(avatar)
    code = app.wait_exit()
    check(code == 0, f"exit code after closing the avatar window: {code}")
print("ok")
