#!/usr/bin/env python3
"""What the windows cost: the application measured against the engine's own floor, a bare GTK +
WebKitGTK window (bare_window.c) shaped like the avatar window, runs interleaved round by round.

- start: process start to the avatar page's first script, with the default settings (so the
  settings window opens at start too), against the bare window's first script (static page);
- idle: total CPU of all the application's processes (back end, web and network processes) while
  the character idles, at "fpsLimit" 60 and 30, and the 3D character at 60, against the bare window
  clearing a 460 x 460 WebGL canvas every frame. Only the avatar window is open (openSettingsOnStart
  false).

The application runs its real pages from the build with one addition at the top of the avatar
page: a script that logs "first-script" at once, "ready" once the page has set data-ready (the
character is shown) and, once a second, how many animation frames the page has had and how many it
drew (clears of its canvas); the bare window's WebGL page draws on every animation frame and reports
them the same way, so the frame rates reached are shown too. That needs the test program, vellora-test (VELLORA_TESTS=ON), which serves pages from a folder.
Figures are the min/median/max over the rounds; ratios are taken round by round (paired), so a
machine whose load changes between rounds still gives comparable ratios.

usage: dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c \\
         'openbox & xcompmgr & sleep 0.5; bench/windows/run.py [--rounds 5] [--character vask.miso]'
       options: --build DIR, --character-3d ID, --settle SECONDS, --measure SECONDS, --skip-start,
                --skip-idle, --skip-3d
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))
from process_tree import cores_used, descendants, private_folders, tree_cpu_seconds, wait_gone  # noqa: E402
from stamped_pages import copy_with_first_script  # noqa: E402

STAMP = """<script>(() => {
  const ipc = window.__VELLORA_IPC__;
  if (!ipc) return;
  ipc.invoke("__test_log", { line: "first-script" });
  let frames = 0;
  const count = () => { frames++; requestAnimationFrame(count); };
  requestAnimationFrame(count);
  // Frames drawn: clears of a canvas (not of an offscreen target), one per frame in both renderers.
  let drawn = 0;
  for (const gl of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    const clear = gl.prototype.clear;
    gl.prototype.clear = function (mask) {
      if (this.getParameter(this.FRAMEBUFFER_BINDING) === null) drawn++;
      return clear.call(this, mask);
    };
  }
  setInterval(() => ipc.invoke("__test_log", { line: "frames " + frames + " " + drawn }), 1000);
  new MutationObserver((_, observer) => {
    if (document.documentElement.dataset.ready !== "1") return;
    observer.disconnect();
    ipc.invoke("__test_log", { line: "ready" });
  }).observe(document.documentElement, { attributes: true, attributeFilter: ["data-ready"] });
})();</script>"""


def stamped_pages(build, into):
    """The built pages with the stamp as the avatar page's first script."""
    pages = os.path.join(build, "src", "assets", "ui-dist")
    if not os.path.isfile(os.path.join(pages, "index.html")):
        sys.exit(f"no built pages in {pages} (run scripts/build)")
    return copy_with_first_script(pages, into, STAMP)


class Run:
    """One program run: spawned at once, stopped (with its helpers) on leaving the block. `lines`
    gives what it has reported so far as (monotonic seconds, text)."""

    def __init__(self, args, lines, env=None, stdout=subprocess.DEVNULL):
        self.began = time.monotonic()
        self.process = subprocess.Popen(args, env=env, stdout=stdout, stderr=subprocess.DEVNULL, text=True)
        self.lines = lines

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        helpers = descendants(self.process.pid)[1:]
        self.process.kill()
        self.process.wait()
        wait_gone(helpers)

    def wait_line(self, wanted, limit=60.0):
        """The monotonic time (s) of the first line reporting `wanted`."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            for stamp, text in self.lines():
                if text == wanted:
                    return stamp
            if self.process.poll() is not None:
                break
            time.sleep(0.005)
        raise RuntimeError(f"no {wanted!r} from {self.process.args[0]}")

    def idle(self, settle, measure):
        """(cores used, frames drawn per second) over `measure` seconds after `settle`."""
        time.sleep(settle)
        before, since = tree_cpu_seconds(self.process.pid), time.monotonic()
        time.sleep(measure)
        cores = cores_used(before, tree_cpu_seconds(self.process.pid), time.monotonic() - since)
        # "frames <animation frames> [<frames drawn>]": a page that skips animation frames draws fewer.
        counts = [(t, int(text.split()[-1])) for t, text in self.lines() if text.startswith("frames ") and t >= since - 0.5]
        fps = (counts[-1][1] - counts[0][1]) / (counts[-1][0] - counts[0][0]) if len(counts) > 1 else float("nan")
        return cores, fps


class App:
    def __init__(self, build, pages):
        self.binary = os.path.join(build, "src", "vellora-test")
        self.pages = pages

    def run(self, root, settings):
        """Starts the application with fresh private folders; `settings` None leaves the defaults."""
        env = private_folders(root, dict(os.environ))
        if settings is not None:
            data = os.path.join(env["XDG_DATA_HOME"], "app.vellora.desktop")
            os.makedirs(data, mode=0o700, exist_ok=True)
            with open(os.path.join(data, "config.json"), "w") as f:
                json.dump(settings, f)
        log = os.path.join(root, "test.log")
        env["VELLORA_TEST_PAGES"] = self.pages
        env["VELLORA_TEST_LOG"] = log

        def avatar_lines():  # "<monotonic ms> <window> <text>"
            try:
                with open(log) as f:
                    rows = [line.rstrip("\n").split(" ", 2) for line in f]
            except FileNotFoundError:
                return []
            return [(float(r[0]) / 1000.0, r[2]) for r in rows if len(r) == 3 and r[1] == "avatar"]

        return Run([self.binary], avatar_lines, env)


class Bare:
    def __init__(self, build):
        self.binary = os.path.join(build, "bench", "windows", "bare_window")
        if not os.access(self.binary, os.X_OK):
            sys.exit(f"no {self.binary} (run scripts/build)")

    def run(self, page):
        lines = []
        run = Run([self.binary, page], lambda: list(lines), stdout=subprocess.PIPE)

        def read():  # "<monotonic ms> <text>"
            for line in run.process.stdout:
                stamp, text = line.rstrip("\n").split(" ", 1)
                lines.append((float(stamp) / 1000.0, text))

        threading.Thread(target=read, daemon=True).start()
        return run


def summary(values, unit, digits=2):
    return (f"min {min(values):.{digits}f}  median {statistics.median(values):.{digits}f}  "
            f"max {max(values):.{digits}f} {unit}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--character", default="vask.miso", help="character id shown while idle")
    parser.add_argument("--character-3d", default="vask.miso3d", help="3D character id shown while idle")
    parser.add_argument("--settle", type=float, default=8.0, help="seconds from the character shown to measuring")
    parser.add_argument("--measure", type=float, default=10.0, help="seconds of CPU measured")
    parser.add_argument("--skip-start", action="store_true")
    parser.add_argument("--skip-idle", action="store_true")
    parser.add_argument("--skip-3d", action="store_true", help="no idle run of the 3D character")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("needs an X display (run under xvfb-run)")

    work = tempfile.mkdtemp(prefix="vellora-windows-")
    try:
        app = App(args.build, stamped_pages(args.build, os.path.join(work, "pages")))
        bare = Bare(args.build)
        rows = {name: [] for name in ("bare start", "app start", "floor", "app 60", "app 30", "3D 60")}
        frame_rates = {name: [] for name in ("floor", "app 60", "app 30", "3D 60")}

        def app_start(round_root):
            with app.run(round_root, None) as run:
                return (run.wait_line("first-script") - run.began) * 1000.0

        def bare_start(_root):
            with bare.run("static") as run:
                return (run.wait_line("first-script") - run.began) * 1000.0

        def app_idle(round_root, fps, character=args.character, row=None):
            settings = {"openSettingsOnStart": False, "fpsLimit": fps, "character": character}
            with app.run(round_root, settings) as run:
                run.wait_line("ready")
                cores, rate = run.idle(args.settle, args.measure)
                frame_rates[row or f"app {fps}"].append(rate)
                return cores

        def floor_idle(_root):
            with bare.run("webgl") as run:
                run.wait_line("first-script")
                cores, rate = run.idle(args.settle, args.measure)
                frame_rates["floor"].append(rate)
                return cores

        for round_number in range(args.rounds):
            steps = []
            if not args.skip_start:
                steps += [("bare start", bare_start), ("app start", app_start)]
            if not args.skip_idle:
                steps += [("floor", floor_idle), ("app 60", lambda r: app_idle(r, 60)), ("app 30", lambda r: app_idle(r, 30))]
                if not args.skip_3d:
                    steps.append(("3D 60", lambda r: app_idle(r, 60, args.character_3d, "3D 60")))
            if round_number % 2:  # alternate which program goes first
                steps.reverse()
            for name, step in steps:
                root = tempfile.mkdtemp(dir=work)
                try:
                    rows[name].append(step(root))
                finally:
                    shutil.rmtree(root, ignore_errors=True)
            print(f"round {round_number + 1}: " + ", ".join(f"{k} {v[-1]:.2f}" for k, v in rows.items() if v), flush=True)

        print(f"\n{args.rounds} rounds, character {args.character}, idle measured {args.measure:g} s "
              f"after {args.settle:g} s; load average now {os.getloadavg()[0]:.1f}")
        if rows["app start"]:
            print(f"bare window start          {summary(rows['bare start'], 'ms', 0)}")
            print(f"app start (settings too)   {summary(rows['app start'], 'ms', 0)}")
            print(f"  ratio app / bare         {summary([a / b for a, b in zip(rows['app start'], rows['bare start'])], '×')}")
        if rows["app 60"]:
            print(f"floor (WebGL clear) idle   {summary(rows['floor'], 'cores')}")
            print(f"app idle at 60 fps         {summary(rows['app 60'], 'cores')}")
            print(f"app idle at 30 fps         {summary(rows['app 30'], 'cores')}")
            print(f"  ratio app 60 / floor     {summary([a / b for a, b in zip(rows['app 60'], rows['floor'])], '×')}")
            print(f"  ratio app 30 / floor     {summary([a / b for a, b in zip(rows['app 30'], rows['floor'])], '×')}")
            print(f"  ratio app 30 / app 60    {summary([a / b for a, b in zip(rows['app 30'], rows['app 60'])], '×')}")
            if rows["3D 60"]:
                print(f"3D {args.character_3d} idle at 60 fps {summary(rows['3D 60'], 'cores')}")
                print(f"  ratio 3D 60 / floor      {summary([a / b for a, b in zip(rows['3D 60'], rows['floor'])], '×')}")
                print(f"  ratio 3D 60 / app 60     {summary([a / b for a, b in zip(rows['3D 60'], rows['app 60'])], '×')}")
            rates = ", ".join(f"{name} {statistics.median(values):.0f}" for name, values in frame_rates.items() if values)
            print(f"frames drawn per second (median): {rates}")
            # On a busy machine neither program keeps 60 frames a second; CPU per frame still compares.
            drawn = [name for name in ("floor", "app 60", "3D 60") if rows[name]]
            per_frame = {name: [cores * 1000.0 / rate for cores, rate in zip(rows[name], frame_rates[name])] for name in drawn}
            print("CPU per frame (median): " + ", ".join(f"{name} {statistics.median(per_frame[name]):.1f} ms" for name in drawn))
            for name in drawn[1:]:
                print(f"  ratio {name} / floor per frame {summary([a / b for a, b in zip(per_frame[name], per_frame['floor'])], '×')}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
