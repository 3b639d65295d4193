#!/usr/bin/env python3
"""The first look: process start to the default 3D character drawn, and the idle CPU afterwards,
against the engine's floor, a bare GTK + WebKitGTK window (bench/windows/bare_window.c) whose page
loads the same VRM file with three.js and three-vrm and draws it (antialiased, transparent,
460 x 460, spring bones updated each frame; floor/floor.js).

Both are watched the same way (bench/windows/window_drawn.c): the window's area is sampled every
100 ms until a character is drawn in it. Rounds interleave the programs (the order alternates), and
ratios are taken round by round, so a machine whose load changes between rounds still compares fairly.

The application runs with fresh private folders, so as a new user: the settings window opens at start
too (--no-settings-window leaves it closed). Shaders compiled by the software GL driver are cached
in XDG_CACHE_HOME: with --cache cold (the default) every run of either program starts with an empty
cache, as a new user's first start does; with --cache warm each program keeps its own cache from an
unmeasured first run on, as every later start has it. Its pages come from a folder, which needs the
test program, vellora-test (VELLORA_TESTS=ON). --pages NAME=DIR adds a run of the same program with other built pages (for
example main's, built with `npx vite build --outDir DIR` in a checkout of main's ui), measured in the
same rounds, with its ratios to the floor and to ours.

With --timeline each page also reports, as it goes, the time of its first script, of each file and
command reply it receives (resource timing) and of the steps it marks (performance.mark: the
settings read, the model's bytes, the 3D module, parsed, built, shown), and the runner prints the
median of each step after the spawn, beside the window found and drawn; the report costs the pages a
little, so take the start figures from runs without it.

With --shaders each page also reports every draw call that takes more than 5 ms in its first 10 s,
named by the three.js shader it uses (its SHADER_NAME and the defines that make it a separate program,
"(into-map)" when drawn into an offscreen target such as the shadow map). On a software GL driver the
first draw with a program is where its machine code is generated, so these are the shader compiles a
page waits for before its first frame; the runner prints the median per program and the total.

usage: dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c \\
         'openbox & xcompmgr & sleep 0.5; bench/first_look/run.py [--rounds 5]'
       options: --build DIR, --cache cold|warm, --character ID, --pages NAME=DIR, --settle SECONDS,
                --measure SECONDS, --no-settings-window, --pictures DIR, --timeline, --shaders
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))
from process_tree import cores_used, descendants, private_folders, tree_cpu_seconds, wait_gone  # noqa: E402
from stamped_pages import copy_with_first_script  # noqa: E402

SIZE = 460

# The first scripts below report through the application's test log or the bare window's log address.
SEND = """
  const ipc = window.__VELLORA_IPC__;
  const send = ipc ? (line) => ipc.invoke("__test_log", { line }) : (line) => fetch("bare://localhost/log/" + encodeURIComponent(line));
"""

# With --timeline, the first script of each page: reports its steps and what it receives, with the
# time the page saw them ("mark <name> <Unix ms>").
STAMP = """<script>(() => {""" + SEND + """  const at = (t) => (performance.timeOrigin + t).toFixed(1);
  send("mark first-script " + at(performance.now()));
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      const file = e.name.split("?")[0].split("/").pop().replace(/-[\\w-]{8}\\.js$/, ".js");
      if (e.entryType === "resource" && (file === "__test_log" || e.name.includes("/log/"))) continue;
      send("mark " + (e.entryType === "mark" ? e.name + " " + at(e.startTime) : "loaded:" + file + " " + at(e.responseEnd)));
    }
  }).observe({ entryTypes: ["mark", "resource"] });
})();</script>"""

# With --shaders, a first script that reports slow draw calls by the shader program they use.
SHADERS = """<script>(() => {""" + SEND + """  const gl = WebGL2RenderingContext.prototype;
  const DEFINES = /#define (USE_SKINNING|USE_MORPHTARGETS|USE_INSTANCING_COLOR|USE_INSTANCING|USE_SHADOWMAP|OUTLINE|DEPTH_PACKING \\d+)\\b/g;
  const shaderNames = new WeakMap(), programNames = new WeakMap();
  let current = null;
  const wrap = (name, around) => { const f = gl[name]; gl[name] = function (...args) { return around.call(this, f, args); }; };
  wrap("shaderSource", function (f, [shader, source]) {
    const name = (/SHADER_NAME (\\S+)/.exec(source) || [, "unnamed"])[1];
    const defines = [...source.matchAll(DEFINES)].map((m) => m[1].replace(" ", "="));
    shaderNames.set(shader, [name, ...defines].join("+"));
    return f.call(this, shader, source);
  });
  wrap("attachShader", function (f, [program, shader]) {
    const known = programNames.get(program), named = shaderNames.get(shader) || "?";
    if (!known || named.length > known.length) programNames.set(program, named);
    return f.call(this, program, shader);
  });
  wrap("useProgram", function (f, [program]) { current = program; return f.call(this, program); });
  for (const name of ["drawElements", "drawElementsInstanced", "drawArrays", "drawArraysInstanced"]) {
    wrap(name, function (f, args) {
      const began = performance.now();
      try { return f.apply(this, args); } finally {
        const took = performance.now() - began;
        if (took > 5 && began < 10000) {
          const offscreen = this.getParameter(this.FRAMEBUFFER_BINDING) !== null;
          send("shader-draw " + took.toFixed(1) + " " + (programNames.get(current) || "?") + (offscreen ? "(into-map)" : ""));
        }
      }
    });
  }
})();</script>"""


class Watched:
    """One program run and the watcher of its window, both spawned at once; stopped (with the
    program's helpers) on leaving the block."""

    def __init__(self, args, watcher, env=None, marks=None):
        self.began = time.monotonic()
        self.began_unix = time.time()
        self.marks = marks
        self.watched = []
        self.draws = {}
        output = subprocess.PIPE if marks == "stdout" else subprocess.DEVNULL
        self.process = subprocess.Popen(args, env=env, stdout=output, stderr=subprocess.DEVNULL, text=True)
        self.watcher = subprocess.Popen(watcher, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.watcher.kill()
        self.watcher.wait()
        helpers = descendants(self.process.pid)[1:]
        self.process.kill()
        self.process.wait()
        wait_gone(helpers)

    def drawn(self):
        """Seconds from the spawn to the first sample with a character drawn."""
        out, _ = self.watcher.communicate(timeout=180)
        for line in out.splitlines():
            stamp, _, text = line.partition(" ")
            self.watched.append((text.split()[0], float(stamp) / 1000.0 - self.began))
        for name, seconds in self.watched:
            if name == "drawn":
                return seconds
        raise RuntimeError(f"nothing drawn by {self.process.args[0]}")

    def timeline(self):
        """Step name -> seconds after the spawn: the window's, then the page's first report of each."""
        steps = {f"window {name}": seconds for name, seconds in self.watched}
        if self.marks == "stdout":
            self.process.kill()
            lines = [urllib.parse.unquote(line.split(" ", 1)[1]) for line in self.process.stdout.read().splitlines() if " " in line]
        elif self.marks:
            with open(self.marks) as f:
                lines = [line.rstrip("\n").split(" ", 2)[2] for line in f if line.count(" ") >= 2]
        else:
            lines = []
        for line in lines:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "shader-draw":
                self.draws[parts[2]] = self.draws.get(parts[2], 0.0) + float(parts[1]) / 1000.0
            if len(parts) == 3 and parts[0] == "mark" and parts[1] not in steps:
                steps[parts[1]] = float(parts[2]) / 1000.0 - self.began_unix
        return steps

    def idle(self, settle, measure):
        """Cores used over `measure` seconds after `settle`."""
        time.sleep(settle)
        before, since = tree_cpu_seconds(self.process.pid), time.monotonic()
        time.sleep(measure)
        return cores_used(before, tree_cpu_seconds(self.process.pid), time.monotonic() - since)


def build_floor(build, character, into):
    model = os.path.join(build, "src", "assets", "ui-dist", "characters", f"{character}.vrm")
    if not os.path.isfile(model):
        sys.exit(f"no {model} (run scripts/build)")
    subprocess.run(["node", os.path.join(HERE, "build_floor.mjs"), into, model], check=True)
    return into


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--character", default="vask.miso3d", help="the configured character (default: the default one)")
    parser.add_argument("--pages", action="append", default=[], metavar="NAME=DIR", help="another build of the pages to measure")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds from drawn to measuring the idle CPU")
    parser.add_argument("--measure", type=float, default=10.0, help="seconds of idle CPU measured")
    parser.add_argument("--cache", choices=("cold", "warm"), default="cold", help="shader cache at each start")
    parser.add_argument("--no-settings-window", action="store_true", help="start with openSettingsOnStart false")
    parser.add_argument("--pictures", help="folder for the drawn samples (PAM files), one per run")
    parser.add_argument("--timeline", action="store_true", help="report each page's steps (see above)")
    parser.add_argument("--shaders", action="store_true", help="report each page's slow draws by shader program (see above)")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("needs an X display (run under xvfb-run)")
    binary = os.path.join(args.build, "src", "vellora-test")
    bare = os.path.join(args.build, "bench", "windows", "bare_window")
    watcher = os.path.join(args.build, "bench", "windows", "window_drawn")
    for tool in (binary, bare, watcher):
        if not os.access(tool, os.X_OK):
            sys.exit(f"no {tool} (run scripts/build)")
    ours = os.path.join(args.build, "src", "assets", "ui-dist")
    programs = [("floor", None), ("ours", ours)] + [tuple(p.split("=", 1)) for p in args.pages]

    work = tempfile.mkdtemp(prefix="vellora-first-look-")
    try:
        floor = build_floor(args.build, args.character, os.path.join(work, "floor"))
        reports = args.timeline or args.shaders
        if reports:
            script = (STAMP if args.timeline else "") + (SHADERS if args.shaders else "")
            floor = copy_with_first_script(floor, os.path.join(work, "floor-stamped"), script)
            programs = [(name, pages and copy_with_first_script(pages, os.path.join(work, f"pages-{name}"), script)) for name, pages in programs]
        drawn = {name: [] for name, _ in programs}
        idle = {name: [] for name, _ in programs}
        timelines = {name: [] for name, _ in programs}
        draws = {name: [] for name, _ in programs}

        def watch(name, run_number):
            picture = os.path.join(args.pictures, f"{name}-{run_number}.pam") if args.pictures else None
            title = "bare window" if name == "floor" else "Vellora"
            return [watcher, title, str(SIZE), str(SIZE)] + ([picture] if picture else [])

        caches = {name: os.path.join(work, f"cache-{index}") for index, (name, _) in enumerate(programs)}

        def run(name, pages, round_root, run_number):
            env = private_folders(round_root, dict(os.environ))
            if args.cache == "warm":
                env["XDG_CACHE_HOME"] = caches[name]
            if pages is None:
                return Watched([bare, "folder", floor], watch(name, run_number), env, "stdout" if reports else None)
            env["VELLORA_TEST_PAGES"] = pages
            log = os.path.join(round_root, "test.log")
            env["VELLORA_TEST_LOG"] = log
            settings = {"character": args.character}
            if args.no_settings_window:
                settings["openSettingsOnStart"] = False
            if settings != {"character": "vask.miso3d"}:
                data = os.path.join(env["XDG_DATA_HOME"], "app.vellora.desktop")
                os.makedirs(data, mode=0o700, exist_ok=True)
                with open(os.path.join(data, "config.json"), "w") as f:
                    json.dump(settings, f)
            return Watched([binary], watch(name, run_number), env, log if reports else None)

        if args.pictures:
            os.makedirs(args.pictures, exist_ok=True)
        if args.cache == "warm":
            for name, pages in programs:
                os.makedirs(caches[name], mode=0o700)
                root = tempfile.mkdtemp(dir=work)
                with run(name, pages, root, 0) as watched:
                    watched.drawn()
                    time.sleep(2)  # the cache is written after the first frames
                shutil.rmtree(root, ignore_errors=True)
        for round_number in range(args.rounds):
            order = programs if round_number % 2 == 0 else list(reversed(programs))
            for name, pages in order:
                root = tempfile.mkdtemp(dir=work)
                try:
                    with run(name, pages, root, round_number + 1) as watched:
                        drawn[name].append(watched.drawn())
                        idle[name].append(watched.idle(args.settle, args.measure))
                        if reports:
                            timelines[name].append(watched.timeline())
                            draws[name].append(watched.draws)
                finally:
                    shutil.rmtree(root, ignore_errors=True)
            print(f"round {round_number + 1}: " + ", ".join(f"{n} {drawn[n][-1]:.2f} s {idle[n][-1]:.2f} cores" for n, _ in programs),
                  flush=True)

        def summary(values, unit, digits=2):
            return f"{min(values):.{digits}f}/{statistics.median(values):.{digits}f}/{max(values):.{digits}f} {unit}"

        print(f"\n{args.rounds} rounds, character {args.character}, {args.cache} shader cache, settings window "
              f"{'closed' if args.no_settings_window else 'open at start'}, idle measured {args.measure:g} s after "
              f"{args.settle:g} s; load average now {' '.join(f'{x:.1f}' for x in os.getloadavg())} on {os.cpu_count()} cores")
        print("min/median/max")
        for name, _ in programs:
            print(f"  {name:8} start to drawn {summary(drawn[name], 's')}, idle {summary(idle[name], 'cores')}")
        if args.timeline:
            print("\ntimeline, median seconds after the spawn (steps a page did not report are blank):")
            steps = {}
            for runs in timelines.values():
                for run_steps in runs:
                    for step, seconds in run_steps.items():
                        steps.setdefault(step, []).append(seconds)
            print("  " + "step".ljust(34) + "".join(name.rjust(10) for name, _ in programs))
            for step in sorted(steps, key=lambda s: statistics.median(steps[s])):
                cells = []
                for name, _ in programs:
                    values = [r[step] for r in timelines[name] if step in r]
                    cells.append(f"{statistics.median(values):10.2f}" if values else " " * 10)
                print("  " + step.ljust(34) + "".join(cells))
        if args.shaders:
            print("\nslow draws by shader program, median seconds per run (runs without one count 0):")
            for name, _ in programs:
                shaders = sorted({shader for run_draws in draws[name] for shader in run_draws})
                totals = [sum(run_draws.values()) for run_draws in draws[name]]
                print(f"  {name}: total {statistics.median(totals):.2f} s")
                for shader in shaders:
                    print(f"    {statistics.median([r.get(shader, 0.0) for r in draws[name]]):6.3f}  {shader}")
        names = [name for name, _ in programs]
        for name in names[1:]:
            for reference in names[:names.index(name)]:
                start = [a / b for a, b in zip(drawn[name], drawn[reference])]
                cpu = [a / b for a, b in zip(idle[name], idle[reference])]
                print(f"  {name} / {reference}: start {summary(start, '×')}, idle CPU {summary(cpu, '×')} (paired)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
