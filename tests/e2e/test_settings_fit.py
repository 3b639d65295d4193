"""The settings window, title bar included, fits a 1280 x 720 screen. On an X server of its own, with a
window manager that puts a window where the program asks (openbox told to place the settings window
where GTK centres its inside, as many window managers do), the 980 x 680 window keeps its size and is
moved inside the screen; with a 40-pixel panel at the top it is shortened to fit below the panel."""
import os
import re
import subprocess
import tempfile

from harness import App, check, close_window, geometry, require_display, run, wait_for

require_display()

RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <applications>
    <application role="settings">
      <position force="yes"><x>150</x><y>20</y></position>
    </application>
  </applications>
</openbox_config>
"""


class PrivateDisplay:
    """Xvfb at 1280 x 720 and openbox with the configuration above; DISPLAY points at it meanwhile."""

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="vellora-fit-")
        rc = os.path.join(self.folder, "rc.xml")
        with open(rc, "w") as f:
            f.write(RC)
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                                       pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        check(number, "Xvfb did not start")
        self.shared = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = f":{number}"
        self.wm = subprocess.Popen(["openbox", "--config-file", rc], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox to manage the screen", lambda: "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"))
        return self

    def __exit__(self, *exc):
        for process in (self.wm, self.server):
            process.terminate()
            process.wait(timeout=30)
        os.environ["DISPLAY"] = self.shared or ""


def numbers(text):
    return [int(n) for n in re.findall(r"-?\d+", text)]


def work_area():
    return numbers(run("xprop", "-root", "_NET_WORKAREA").split("=", 1)[1])[:4]


def frame_of(wid):
    """(inner width, inner height, top extent, bottom extent, frame left, top, right, bottom)."""
    inner = geometry(wid)
    extents = run("xprop", "-id", wid, "_NET_FRAME_EXTENTS")
    left, right, top, bottom = numbers(extents.split("=", 1)[1]) if "=" in extents else (0, 0, 0, 0)
    x, y = inner["Absolute upper-left X"] - left, inner["Absolute upper-left Y"] - top
    return (inner["Width"], inner["Height"], top, bottom,
            x, y, x + inner["Width"] + left + right, y + inner["Height"] + top + bottom)


def fits(wid, area):
    width, height, top, bottom, x0, y0, x1, y1 = frame_of(wid)
    return (top > 0 and x0 >= area[0] and y0 >= area[1] and x1 <= area[0] + area[2] and y1 <= area[1] + area[3]
            and (width, height, top, bottom))


def settle_inside(app, area):
    settings = app.wait_window("settings")
    try:
        return settings, wait_for("the framed settings window inside the work area", lambda: fits(settings, area))
    except AssertionError:
        raise AssertionError(f"the settings window's frame {frame_of(settings)} is not inside the work area {area}")


with PrivateDisplay():
    app = App()
    app.write_config({"openSettingsOnStart": False})
    with app:
        avatar = app.wait_window("avatar")
        app.launch_again()  # opens the settings window
        settings, (width, height, top, bottom) = settle_inside(app, work_area())
        check((width, height) == (980, 680), f"the size that fits was not kept: {width} x {height}")

        # A panel takes the top 40 pixels (the avatar window stands in for it): the next window is shorter.
        close_window(settings)
        app.wait_no_window("settings")
        run("xprop", "-id", avatar, "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set", "_NET_WM_STRUT_PARTIAL",
            "0, 0, 40, 0, 0, 0, 0, 0, 0, 1279, 0, 0")
        wait_for("the panel's work area", lambda: work_area() == [0, 40, 1280, 680])
        app.launch_again()
        settings, (width, height, top, bottom) = settle_inside(app, [0, 40, 1280, 680])
        check((width, height) == (980, 680 - top - bottom), f"not shortened to fit: {width} x {height}")
print("ok")
