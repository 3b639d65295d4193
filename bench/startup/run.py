#!/usr/bin/env python3
"""Start-up figures of the real application under X (run it inside xvfb-run, ideally with a window
manager and a compositor as scripts/test does):

- time from process start (spawn) to the avatar page's first script running: the test page's first
  inline script sends a command, and the back end stamps it with CLOCK_MONOTONIC (the clock of
  Python's time.monotonic), so the figure includes one command round trip (well under 1 ms);
- the back end's resident memory (VmRSS of the vellora process only, web processes excluded) after
  it has been idle for a while, with its unique (USS) and proportional (PSS) share, and for
  reference the web processes' total.

Needs the test program, vellora-test (VELLORA_TESTS=ON), which serves the pages of tests/e2e/pages.

usage: dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bench/startup/run.py [--runs 5] [--idle 5]
       [--binary build/src/vellora-test]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))
from process_tree import children, cpu_seconds, private_folders, wait_gone  # noqa: E402


def rss_kib(pid, field="VmRSS"):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def rollup_kib(pid):
    """Pss and Uss (private clean + private dirty) from smaps_rollup: the memory the process costs
    the system, as opposed to RSS, which also counts every shared library page it has touched."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                    fields[parts[0][:-1]] = int(parts[1])
    except OSError:
        pass
    return fields.get("Pss", 0), fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)


def one_run(binary, root, idle):
    env = private_folders(root, dict(os.environ))
    log = os.path.join(root, "test.log")
    if os.path.exists(log):
        os.remove(log)
    env["VELLORA_TEST_PAGES"] = os.path.join(ROOT, "tests", "e2e", "pages")
    env["VELLORA_TEST_LOG"] = log
    began = time.monotonic()
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        first = None
        deadline = began + 30
        while first is None and time.monotonic() < deadline:
            if os.path.exists(log):
                with open(log) as f:
                    for line in f:
                        stamp, window, text = line.rstrip("\n").split(" ", 2)
                        if window == "avatar" and text == "first-script":
                            first = float(stamp) / 1000.0
                            break
            time.sleep(0.005)
        if first is None:
            raise RuntimeError("the avatar page never ran its first script")
        time.sleep(min(idle, 2.0))  # let the pages settle, then measure the idle back end
        cpu_before, quiet_from = cpu_seconds(process.pid), time.monotonic()
        time.sleep(max(idle - 2.0, 1.0))
        idle_cpu = (cpu_seconds(process.pid) - cpu_before) / (time.monotonic() - quiet_from) * 100.0
        backend = rss_kib(process.pid)
        private = rss_kib(process.pid, "RssAnon")
        pss, uss = rollup_kib(process.pid)
        web = sum(rss_kib(child) for child in children(process.pid))
        return (first - began) * 1000.0, backend / 1024.0, web / 1024.0, private / 1024.0, idle_cpu, pss / 1024.0, uss / 1024.0
    finally:
        helpers = children(process.pid)
        process.kill()
        process.wait()
        wait_gone(helpers)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "src", "vellora-test"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=5.0, help="seconds of idling before reading the memory")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("needs an X display (run under xvfb-run)")

    cold, warm = [], []
    for run in range(args.runs):
        root = tempfile.mkdtemp(prefix="vellora-bench-")
        try:
            cold.append(one_run(args.binary, root, args.idle))   # fresh folders: first start
            warm.append(one_run(args.binary, root, args.idle))   # same folders again
        finally:
            shutil.rmtree(root, ignore_errors=True)

    def report(name, rows):
        starts = [r[0] for r in rows]

        def median(index):
            return statistics.median(r[index] for r in rows)

        print(f"{name}: start to first script median {statistics.median(starts):.0f} ms "
              f"(min {min(starts):.0f}, max {max(starts):.0f}); back end at idle: RSS {median(1):.1f} MiB "
              f"(private anonymous {median(3):.1f} MiB, the rest mapped library pages), "
              f"USS {median(6):.1f} MiB, PSS {median(5):.1f} MiB; web processes RSS {median(2):.0f} MiB; "
              f"back-end CPU at idle {median(4):.1f} %")

    print(f"{args.runs} runs, {args.idle:g} s idle, {args.binary}")
    report("first start", cold)
    report("later start", warm)


if __name__ == "__main__":
    main()
