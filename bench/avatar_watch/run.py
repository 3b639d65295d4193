#!/usr/bin/env python3
"""Figures for the avatar page's heartbeat (run it inside xvfb-run with a window manager and a
compositor, as scripts/test does; needs the test program, vellora-test):

longest   The avatar page's longest main-thread task while a built-in character starts cold (a new
          data folder each run), as the heartbeat sees it: the page is pinged every 50 ms and each
          answer's delay is logged (VELLORA_TEST_PING_LOG); the longest delay from start until the
          character is shown and `--after` seconds more. Under `--pin`, the program and its web
          processes are pinned to one core beside `--busy` busy loops on that core; under `--load N`,
          N busy loops run on every core unpinned. Prints min/median/max of the longest delay per
          character.
idle      What the heartbeat costs an idle program: the CPU of the program and its web processes
          over `--measure` seconds, once settled, pinged every 2 s (as shipped) and, in the same
          round and alternating, pinged once an hour (VELLORA_TEST_PING_INTERVAL_MS): the ratio
          round by round, min/median/max. With `--static`, the avatar window shows a page that does
          nothing (served through VELLORA_TEST_PAGES), so that the figure is the heartbeat's own
          rather than lost beside the character's drawing.

usage: dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c \\
         'openbox & xcompmgr & sleep 0.5; bench/avatar_watch/run.py longest --pin --busy 2 --runs 3'
       ... bench/avatar_watch/run.py longest --load 60 --runs 3
       ... bench/avatar_watch/run.py idle --rounds 5 --measure 60 [--character vask.miso] [--static]
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from mcp_support import character as reported_character, free_port  # noqa: E402
from process_tree import descendants, private_folders, tree_cpu_seconds, wait_gone  # noqa: E402

ANSWER = re.compile(r"vask: the character page answered in (\d+) ms")
BUILT_INS = ["vask.miso", "vask.bolt", "vask.kuro", "vask.miso3d", "vask.mochi", "vask.sumi"]


def spread(values):
    return f"min {min(values):.2f}  median {statistics.median(values):.2f}  max {max(values):.2f}"


class Busy:
    """Busy loops, pinned to `core` or free; ended with the block."""

    def __init__(self, count, core=None):
        prefix = ["taskset", "-c", str(core)] if core is not None else []
        self.loops = [subprocess.Popen([*prefix, "sh", "-c", "while :; do :; done"]) for _ in range(count)]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for loop in self.loops:
            loop.kill()
            loop.wait()


class Program:
    """vellora-test over a new data folder, with the given settings and environment."""

    def __init__(self, binary, settings, env=None, pin=None):
        self.root = tempfile.mkdtemp(prefix="vellora-watch-bench-")
        self.env = private_folders(self.root, dict(os.environ))
        self.env.pop("VELLORA_TEST_PAGES", None)
        self.env.update(env or {})
        self.folder = os.path.join(self.env["XDG_DATA_HOME"], "app.vellora.desktop")
        os.makedirs(self.folder, mode=0o700)
        self.port = free_port()
        with open(os.path.join(self.folder, "config.json"), "w") as f:
            json.dump({"openSettingsOnStart": False, **settings, "live": {"mcp": {"enabled": True, "port": self.port}}}, f)
        self.output = os.path.join(self.root, "output.txt")
        prefix = ["taskset", "-c", str(pin)] if pin is not None else []
        with open(self.output, "w") as out:
            self.process = subprocess.Popen([*prefix, binary], env=self.env, stdout=out, stderr=subprocess.STDOUT)

    def shown(self):
        """The id of the character the stage reports, or None."""
        try:
            with open(os.path.join(self.folder, "mcp-token")) as f:
                state = reported_character(self.port, f.read().strip())
            return state["character"]["id"] if state else None
        except (OSError, KeyError, TypeError, ValueError):
            return None

    def text(self):
        with open(self.output, errors="replace") as f:
            return f.read()

    def close(self):
        helpers = descendants(self.process.pid)
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        wait_gone(helpers)
        shutil.rmtree(self.root, ignore_errors=True)


def shown_in(program, character, timeout):
    """Seconds until the stage reports `character` shown, or None."""
    deadline = time.monotonic() + timeout
    began = time.monotonic()
    while time.monotonic() < deadline:
        if program.shown() == character:
            return time.monotonic() - began
        if program.process.poll() is not None:
            return None
        time.sleep(0.2)
    return None


def longest(args):
    env = {"VELLORA_TEST_PING_INTERVAL_MS": "50", "VELLORA_TEST_PING_LOG": "1", "VELLORA_TEST_HANG_LIMIT_MS": "3600000"}
    results = {}
    characters = args.characters or BUILT_INS
    busy = Busy(args.busy, core=0) if args.pin else Busy(args.load)
    with busy:
        for run in range(args.runs):
            for character in characters:
                program = Program(args.binary, {"character": character}, env, pin=0 if args.pin else None)
                try:
                    took = shown_in(program, character, args.timeout)
                    time.sleep(args.after)
                    delays = [int(m) for m in ANSWER.findall(program.text())]
                finally:
                    program.close()
                worst = max(delays) / 1000 if delays else float("nan")
                # The first answer waits for the web process to start and the page's scripts to run.
                first = delays[0] / 1000 if delays else float("nan")
                later = max(delays[1:]) / 1000 if len(delays) > 1 else float("nan")
                shown = f"{took:.1f} s" if took is not None else "never"
                print(f"run {run + 1} {character}: shown after {shown}, {len(delays)} answers, longest {worst:.2f} s "
                      f"(first answer {first:.2f} s, longest after it {later:.2f} s)", flush=True)
                results.setdefault(character, []).append(worst)
    print("longest main-thread task (s), per character:")
    for character, values in results.items():
        print(f"  {character:12} {spread(values)}")
    print(f"  all          max {max(max(v) for v in results.values()):.2f}")


def idle(args):
    settings = {"character": args.character}
    static = tempfile.mkdtemp(prefix="vellora-static-page-")
    with open(os.path.join(static, "index.html"), "w") as f:
        f.write("<!doctype html><title>still</title><p>still</p>")
    # Per figure ("all": the program and its web processes, "back end": the program alone), per setting.
    seen = {"all": {"2s": [], "hour": []}, "back end": {"2s": [], "hour": []}}
    for round_ in range(args.rounds):
        page = {"VELLORA_TEST_PAGES": static} if args.static else {}
        order = [("2s", page), ("hour", {**page, "VELLORA_TEST_PING_INTERVAL_MS": "3600000"})]
        if round_ % 2:
            order.reverse()
        for name, env in order:
            program = Program(args.binary, settings, env)
            try:
                time.sleep(args.settle)
                before = tree_cpu_seconds(program.process.pid)
                time.sleep(args.measure)
                after = tree_cpu_seconds(program.process.pid)
            finally:
                program.close()
            seen["all"][name].append(sum(after[p] - before.get(p, 0.0) for p in after))
            pid = program.process.pid
            seen["back end"][name].append(after.get(pid, 0.0) - before.get(pid, 0.0))
        print(f"round {round_ + 1}: " + ", ".join(
            f"{figure} {values['2s'][-1]:.2f} s CPU pinged every 2 s, {values['hour'][-1]:.2f} s hourly"
            for figure, values in seen.items()), flush=True)
    for figure, values in seen.items():
        ratios = [a / b for a, b in zip(values["2s"], values["hour"])]
        print(f"{figure}: CPU seconds over {args.measure:.0f} s pinged every 2 s {spread(values['2s'])}; "
              f"hourly {spread(values['hour'])}; ratio {spread(ratios)}")
    shutil.rmtree(static, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("figure", choices=["longest", "idle"])
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "src", "vellora-test"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--characters", nargs="*")
    parser.add_argument("--pin", action="store_true", help="the program on core 0 beside --busy loops there")
    parser.add_argument("--busy", type=int, default=2)
    parser.add_argument("--load", type=int, default=0, help="busy loops over every core")
    parser.add_argument("--timeout", type=float, default=240)
    parser.add_argument("--after", type=float, default=5)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--character", default="vask.miso3d")
    parser.add_argument("--settle", type=float, default=20)
    parser.add_argument("--measure", type=float, default=60)
    parser.add_argument("--static", action="store_true", help="a page that does nothing in the avatar window")
    args = parser.parse_args()
    longest(args) if args.figure == "longest" else idle(args)


if __name__ == "__main__":
    main()
