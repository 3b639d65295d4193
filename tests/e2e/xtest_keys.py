"""Key presses made through XTest from this process (libXtst through ctypes), fast enough for floods
that xdotool, a process per call, cannot make."""
import ctypes
import time

from harness import WindowBelow, active_window, run, wait_for

F13 = 191  # X key codes (evdev + 8): keys with a name that no program here acts on
F14 = 192


class KeyFlood:
    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")

    def tap(self, keycode=F13):
        self.xtst.XTestFakeKeyEvent(self.display, keycode, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, keycode, 0, 0)
        self.x11.XSync(self.display, 0)

    def flood(self, pairs_per_second, seconds, keycode=F13):
        """Press/release pairs at that rate, in slices of 10 ms; returns how many pairs were sent once
        the X server has taken them all."""
        began = time.monotonic()
        sent = 0
        while True:
            elapsed = time.monotonic() - began
            if elapsed >= seconds:
                break
            due = int(min(elapsed + 0.01, seconds) * pairs_per_second)
            while sent < due:
                self.xtst.XTestFakeKeyEvent(self.display, keycode, 1, 0)
                self.xtst.XTestFakeKeyEvent(self.display, keycode, 0, 0)
                sent += 1
            self.x11.XFlush(self.display)
            time.sleep(max(0.0, began + (sent / pairs_per_second) - time.monotonic()))
        self.x11.XSync(self.display, 0)
        return sent

    def close(self):
        self.x11.XCloseDisplay(self.display)


class KeyboardElsewhere(WindowBelow):
    """Another program's window (xev's, which takes no keys) that has the keyboard focus, as a game
    would: keys typed meanwhile reach no window of ours."""

    def __init__(self):
        super().__init__(200, 200)
        window = wait_for("the other program's window", lambda: run("xdotool", "search", "--name", "^Event Tester$").split())[0]
        wait_for("the other program to have the keyboard",
                 lambda: run("xdotool", "windowactivate", "--sync", window) is not None and active_window() == int(window))
