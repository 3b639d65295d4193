"""What the benchmarks read about a running program and its helper processes, from /proc."""
import os
import subprocess
import time


def cpu_seconds(pid):
    """User + system CPU time of one process (all its threads), 0 once it has gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return 0.0


def children(pid):
    out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def descendants(pid):
    """The process and every process below it (WebKit's web and network processes)."""
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        queue.extend(children(current))
    return found


def tree_cpu_seconds(pid):
    """CPU time of the process and its descendants; read twice a while apart for the cores used.
    Returns {pid: seconds} so that a helper started in between counts from zero."""
    return {p: cpu_seconds(p) for p in descendants(pid)}


def cores_used(before, after, seconds):
    return sum(after[p] - before.get(p, 0.0) for p in after) / seconds


def wait_gone(pids, limit=10.0):
    """Waits until the helpers of a killed run have ended (or are zombies), so their tear-down does
    not slow the next run's start."""
    deadline = time.monotonic() + limit
    for pid in pids:
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{pid}/stat") as f:
                    if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                        break
            except OSError:
                break
            time.sleep(0.02)


def private_folders(root, env):
    """Points the XDG folders of `env` into `root`, so a run never touches the user's own files."""
    for name in ("XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        folder = os.path.join(root, name.lower())
        os.makedirs(folder, mode=0o700, exist_ok=True)
        env[name] = folder
    return env
