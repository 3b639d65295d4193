#!/usr/bin/env python3
"""A flood of keys against the program users run (build/src/vellora, real pages): 10,000 XTest
press/release pairs a second for 5 s. Figures, per run:

- how long the main loop takes to answer the second-launch socket (a message it cannot take, answered
  by closing) while the program is quiet (the reference) and during the flood and the second after
  it, min/median/max, and the flood's median as a ratio to the quiet one;
- how long after the flood's end the program and its web processes stay busy (CPU above the quiet
  level): the records still on their way to the avatar page.
The keys go to another program's window (xev's), as they would to a game.

usage: dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c 'openbox & xcompmgr & sleep 0.5;
       bench/input/flood_figures.py [--runs 3] [--binary build/src/vellora]'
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

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from process_tree import cores_used, private_folders, tree_cpu_seconds  # noqa: E402
from harness import wait_for  # noqa: E402
from main_loop_probe import MainLoopProbe, answer_seconds, instance_socket, lock_file_ready  # noqa: E402
from xtest_keys import KeyboardElsewhere, KeyFlood  # noqa: E402


def avatar_shown(pid):
    out = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name", "^Vellora$"], capture_output=True, text=True)
    return bool(out.stdout.split())


def cores_over(pid, seconds):
    before = tree_cpu_seconds(pid)
    time.sleep(seconds)
    return cores_used(before, tree_cpu_seconds(pid), seconds)


def one_run(binary, root):
    env = private_folders(root, dict(os.environ))
    data = os.path.join(env["XDG_DATA_HOME"], "app.vellora.desktop")
    os.makedirs(data, mode=0o700)
    with open(os.path.join(data, "config.json"), "w") as f:
        json.dump({"openSettingsOnStart": False}, f)
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    keys = KeyFlood()
    try:
        wait_for("the second-launch socket", lambda: lock_file_ready(data), timeout=60)
        wait_for("the avatar window", lambda: avatar_shown(process.pid), timeout=60)
        socket_path = instance_socket(data)
        time.sleep(5)  # the character loads and settles
        quiet_cores = cores_over(process.pid, 2.0)
        quiet = []
        for _ in range(50):
            quiet.append(answer_seconds(socket_path))
            time.sleep(0.02)
        with KeyboardElsewhere(), MainLoopProbe(data) as probe:
            began = time.monotonic()
            keys.flood(10000, 5.0)
            ended = time.monotonic()
            # Busy until a quarter second uses no more than the quiet level (and a tenth of a core).
            busy_until = ended
            while time.monotonic() - ended < 60:
                if cores_over(process.pid, 0.25) <= quiet_cores * 1.5 + 0.1:
                    break
                busy_until = time.monotonic()
            during = probe.between(began, ended + 1.0)
        return {"quiet": quiet, "during": during, "busy_after": busy_until - ended, "quiet_cores": quiet_cores}
    finally:
        keys.close()
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()


def spread(values, scale=1000.0):
    return f"{min(values) * scale:.1f} / {statistics.median(values) * scale:.1f} / {max(values) * scale:.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "src", "vellora"))
    args = parser.parse_args()
    for run in range(args.runs):
        root = tempfile.mkdtemp(prefix="vellora-input-flood-")
        try:
            figures = one_run(args.binary, root)
        finally:
            shutil.rmtree(root, ignore_errors=True)
        quiet, during = figures["quiet"], figures["during"]
        print(f"run {run + 1}: main loop answers, ms min/median/max: quiet {spread(quiet)}, flood {spread(during)} "
              f"(median x{statistics.median(during) / statistics.median(quiet):.1f}); busy "
              f"{figures['busy_after']:.2f} s after the flood (quiet: {figures['quiet_cores']:.2f} cores)")


if __name__ == "__main__":
    main()
