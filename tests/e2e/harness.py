"""Runs the real application for end-to-end tests and looks at it from outside (xdotool, xprop, xwininfo).

Every App gets its own temporary XDG folders, so tests never share a data folder or an instance lock.
The application serves the test pages of tests/e2e/pages and writes what they report to a log file.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = os.environ.get("VELLORA_BIN", os.path.join(HERE, "..", "..", "build", "src", "vellora-test"))
SKIP = 77  # ctest SKIP_RETURN_CODE
# A second launch hands over at once, but loading the program takes seconds on a busy machine; this is
# still well under the 10 s it would wait for a running copy that takes the message and never answers.
SECOND_LAUNCH_SECONDS = 8.0


def require_display():
    if not os.environ.get("DISPLAY") or not shutil.which("xdotool"):
        print("no X display or xdotool; skipped")
        sys.exit(SKIP)


def require_pygobject():
    """For tests that use PyGObject (tray.py): a version manager's interpreter may lack the system's
    PyGObject, so the test runs again under Debian's; without it anywhere, the test is skipped."""
    try:
        import tray  # noqa: F401
    except (ImportError, ValueError):
        debian = "/usr/bin/python3"
        if os.path.exists(debian) and os.path.realpath(sys.executable) != os.path.realpath(debian):
            os.execv(debian, [debian, *sys.argv])
        print("no PyGObject; skipped")
        sys.exit(SKIP)


def run(*args, check=False):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=15)
    if check and result.returncode != 0:
        raise RuntimeError(f"{args} failed: {result.stderr}")
    return result.stdout


def wait_for(what, predicate, timeout=20.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class App:
    def __init__(self, pages=os.path.join(HERE, "pages"), command=None):
        """command: what starts the application (default: the program itself)."""
        self.command = command or [BINARY]
        self.root = tempfile.mkdtemp(prefix="vellora-e2e-")
        self.env = dict(os.environ)
        for name in ("XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            folder = os.path.join(self.root, name.lower())
            os.makedirs(folder, mode=0o700)
            self.env[name] = folder
        self.log_path = os.path.join(self.root, "test.log")
        self.env.pop("VELLORA_TEST_PAGES", None)
        if pages is not None:  # None: the real embedded pages
            self.env["VELLORA_TEST_PAGES"] = pages
            self.env["VELLORA_TEST_LOG"] = self.log_path
        self.process = None
        self.output = open(os.path.join(self.root, "output.txt"), "w")

    def data_folder(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "app.vellora.desktop")

    def write_config(self, document):
        """Settings to start with, written before start()."""
        import json
        os.makedirs(self.data_folder(), mode=0o700, exist_ok=True)
        with open(os.path.join(self.data_folder(), "config.json"), "w") as f:
            json.dump(document, f)

    # ---- process ----
    def start(self, *args):
        self.started = time.monotonic()
        self.process = subprocess.Popen([*self.command, *args], env=self.env, stdout=self.output, stderr=subprocess.STDOUT)
        return self

    def launch_again(self, *args, env=None):
        """A second launch with the same environment, changed by `env` (a value None unsets the
        variable); returns (exit code, seconds taken)."""
        environment = dict(self.env)
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        began = time.monotonic()
        code = subprocess.run([BINARY, *args], env=environment, capture_output=True, timeout=30).returncode
        return code, time.monotonic() - began

    def wait_exit(self, timeout=30.0):
        return self.process.wait(timeout=timeout)

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.process and self.process.poll() is None:
            # Ended as a session ends it, so that its web processes end with it (a busy test page
            # would otherwise run on); killed only when that does not end it.
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        if exc[0] is not None:
            print(self.output_text()[-4000:], file=sys.stderr)
            print("\n".join(self.log()), file=sys.stderr)
        self.stop()

    def output_text(self):
        self.output.flush()
        with open(self.output.name) as f:
            return f.read()

    # ---- what the pages report ----
    def log(self):
        try:
            with open(self.log_path) as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def entries(self, window=None):
        """(monotonic ms, window, text) per log line."""
        out = []
        for line in self.log():
            stamp, label, text = line.split(" ", 2)
            if window is None or label == window:
                out.append((float(stamp), label, text))
        return out

    def wait_log(self, window, text, timeout=20.0):
        return wait_for(f"{window}: {text}", lambda: next((e for e in self.entries(window) if e[2] == text), None), timeout)

    def wait_log_prefix(self, window, prefix, timeout=20.0):
        """The text of the first line from `window` that starts with `prefix`."""
        found = wait_for(f"{window}: {prefix}...",
                         lambda: next((e for e in self.entries(window) if e[2].startswith(prefix)), None), timeout)
        return found[2]

    # ---- windows ----
    def windows(self):
        """role (our window label) -> X window id, for this process's windows titled "Vellora"."""
        found = {}
        for wid in run("xdotool", "search", "--pid", str(self.process.pid), "--name", "^Vellora$").split():
            role = re.search(r'WM_WINDOW_ROLE\(STRING\) = "([^"]*)"', run("xprop", "-id", wid, "WM_WINDOW_ROLE"))
            if role:
                found[role.group(1)] = wid
        return found

    def wait_window(self, label, timeout=20.0):
        def found():
            if self.process.poll() is not None:  # it can never come
                raise AssertionError(f"the application ended (code {self.process.returncode}) before window {label} came")
            return self.windows().get(label)
        return wait_for(f"window {label}", found, timeout)

    def wait_no_window(self, label, timeout=20.0):
        wait_for(f"window {label} to go", lambda: label not in self.windows(), timeout)


def click_at(x, y):
    """A left click at (x, y). The server takes the move before the click, so there is no --sync (which
    would wait for ever when the pointer is there already)."""
    run("xdotool", "mousemove", str(x), str(y), "click", "1")


def click_until(what, x, y, done, attempts=5, each=1.0):
    """Clicks at (x, y) until `done()` holds; its value. The window manager may keep a first click on a
    window it has not focused yet for itself, so a click that shows nothing within `each` seconds is
    sent again, a pixel aside (on a busy machine the earlier one may still arrive: `done` must allow
    for that). The last one gets the usual generous wait."""
    for attempt in range(attempts):
        click_at(x + attempt, y)
        try:
            return wait_for(what, done, timeout=each if attempt < attempts - 1 else 20.0)
        except AssertionError:
            if attempt == attempts - 1:
                raise


class WindowBelow:
    """A plain window (xev's) around the point (x, y), mapped now and so below any window kept above:
    a click at that point that reaches it passed through every window above it."""

    def __init__(self, x, y, size=200):
        self.output = tempfile.NamedTemporaryFile("w+", prefix="vellora-below-", suffix=".txt")
        geometry = f"{size}x{size}+{x - size // 2}+{y - size // 2}"
        self.process = subprocess.Popen(["xev", "-geometry", geometry, "-event", "button", "-event", "structure"],
                                        stdout=self.output, stderr=subprocess.DEVNULL)
        wait_for("the window below to be mapped", lambda: "MapNotify" in self.events())

    def events(self):
        with open(self.output.name) as f:
            return f.read()

    def clicked(self):
        return "ButtonPress" in self.events()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.kill()
        self.process.wait()
        self.output.close()


def hidden_window(app, title="Vellora tracker"):
    """Whether the process's window of that title is unmanaged (override-redirect) and wholly outside
    the screen, as hidden windows are built, and what xwininfo says of it."""
    infos = [run("xwininfo", "-id", wid) for wid in run("xdotool", "search", "--pid", str(app.process.pid)).split()]
    found = [info for info in infos if f'"{title}"' in info.splitlines()[1]]
    if len(found) != 1:
        return False, f"{len(found)} windows titled {title}"
    info = found[0]
    value = lambda key: re.search(rf"{key}:\s+(\S+)", info).group(1)
    screen = [int(n) for n in run("xdotool", "getdisplaygeometry").split()]
    x, y = int(value("Absolute upper-left X")), int(value("Absolute upper-left Y"))
    outside = x + int(value("Width")) <= 0 or y + int(value("Height")) <= 0 or x >= screen[0] or y >= screen[1]
    return value("Override Redirect State") == "yes" and outside, info


def window_exists(wid):
    return subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, timeout=15).returncode == 0


def close_window(wid, timeout=20.0):
    """Closes a window as a user would: the window manager's Alt+F4 (a close request, not a kill).
    On a busy machine the key can reach the window manager before the window has the focus, and is
    lost: while the window stays, the key is pressed again, and only ever while that window is active."""
    deadline = time.monotonic() + timeout
    while window_exists(wid) and time.monotonic() < deadline:
        run("xdotool", "windowactivate", "--sync", wid)
        if active_window() == int(wid):
            run("xdotool", "key", "alt+F4")
        try:
            wait_for(f"window {wid} to close", lambda: not window_exists(wid), 2.0)
        except AssertionError:
            pass  # still there: press again


def active_window():
    match = re.search(r"window id # (0x[0-9a-f]+)", run("xprop", "-root", "_NET_ACTIVE_WINDOW"))
    return int(match.group(1), 16) if match else None


def geometry(wid):
    info = run("xwininfo", "-id", wid)
    return {key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}


def check(condition, message):
    if not condition:
        raise AssertionError(message)
