#!/usr/bin/env python3
"""Start-up beside a locked keyring whose unlock prompt nobody answers, against a keyring that answers
at once (the reference, measured in the same run, start for start in turn).

Each start has a saved account sealed under a key in the fake keyring (tests/fakes/secret_service.py)
and the MCP server on; the figures are the seconds from spawn to
- the first MCP answer (initialize), and
- the avatar page ready: get_character answering with the character the page reported.
Printed as min / median / max per case and as the ratio waiting / answering, pair by pair.

Works with the program users run (build/src/vellora): it needs no test hook. Run it on a session bus
of its own (the fake keyring takes the Secret Service's name there), under X with a window manager
and a compositor:

usage: dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c \\
         'openbox & xcompmgr & sleep 0.5; bench/startup/keyring_wait.py --binary build/src/vellora --runs 5'
"""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from fake_keyring import Keyring  # noqa: E402
from harness import App, wait_for  # noqa: E402
from mcp_support import attempt, call, free_port, mcp_token, reported  # noqa: E402

RECORD = {"email": "", "session": "", "models": {}, "imported": {"my.kept": {"name": "Kept", "kind": "2d"}}}


def one_start(binary, answer):
    """(seconds to the first MCP answer, seconds to the avatar page ready) with the keyring's prompt
    answering as `answer` says; the prompt is never answered for "wait"."""
    with Keyring(answer=answer, locked=answer == "wait") as keyring:
        port = free_port()
        app = App(pages=None, command=[binary])
        app.write_config({"openSettingsOnStart": False, "live": {"mcp": {"enabled": True, "port": port}}})
        with open(os.path.join(app.data_folder(), "account.bin"), "wb") as f:
            f.write(keyring.seal(RECORD))
        with app:
            token = mcp_token(app)
            wait_for("MCP", lambda: attempt(lambda: call(port, token, "initialize", {
                "protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "bench", "version": "1"}})),
                timeout=180, interval=0.02)
            mcp = time.monotonic() - app.started
            wait_for("the avatar page", lambda: reported(port, token), timeout=180, interval=0.02)
            avatar = time.monotonic() - app.started
            if answer == "wait":
                wait_for("the keyring's unlock prompt", lambda: keyring.events("prompt-shown"), timeout=60)
                if keyring.events("prompt"):
                    raise AssertionError("the prompt was answered")
        return mcp, avatar


def spread(values):
    return f"{min(values):6.2f} / {statistics.median(values):6.2f} / {max(values):6.2f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "..", "build", "src", "vellora"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    waiting, answering = [], []
    for _ in range(args.runs):
        waiting.append(one_start(binary, "wait"))
        answering.append(one_start(binary, "accept"))
    print(f"{binary}, {args.runs} starts each, min / median / max")
    for index, what in ((0, "first MCP answer"), (1, "avatar page ready")):
        w = [run[index] for run in waiting]
        a = [run[index] for run in answering]
        print(f"{what:18s} prompt never answered {spread(w)} s")
        print(f"{'':18s} keyring answering     {spread(a)} s")
        print(f"{'':18s} ratio                 {spread([x / y for x, y in zip(w, a)])}")


if __name__ == "__main__":
    main()
