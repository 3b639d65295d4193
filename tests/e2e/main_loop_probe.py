"""How long the program's main loop takes to answer, measured from outside on the program users run as
well: the second-launch socket is served by the main loop, and a message it cannot take (not a JSON
object) is answered by closing the connection, with no other effect."""
import os
import socket
import threading
import time


def instance_socket(data_folder):
    """The socket the running copy named in the lock file beside its data folder."""
    with open(data_folder.rstrip("/") + ".lock") as f:
        return f.read().strip()


def answer_seconds(path, timeout=30.0):
    """Seconds from sending a message that is no hand-over to the main loop closing the connection."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        began = time.monotonic()
        s.connect(path)
        s.sendall(b"x\n")
        while s.recv(64):
            pass
        return time.monotonic() - began


class MainLoopProbe:
    """Probes the main loop every `interval` seconds in a thread of its own; `answers` holds
    (monotonic time sent, seconds to answer)."""

    def __init__(self, data_folder, interval=0.02):
        self.path = instance_socket(data_folder)
        self.interval = interval
        self.answers = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.stopping.is_set():
            sent = time.monotonic()
            self.answers.append((sent, answer_seconds(self.path)))
            self.stopping.wait(self.interval)

    def between(self, start, end):
        return [seconds for sent, seconds in self.answers if start <= sent <= end]

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.thread.join()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * fraction))] if ordered else None


def lock_file_ready(data_folder):
    path = data_folder.rstrip("/") + ".lock"
    return os.path.exists(path) and open(path).read().strip() != ""
