"""Start-up failures abort after one line on standard error, never with exit code 0: here the display
cannot be opened. Needs no display of its own."""
import os
import subprocess
import tempfile

from harness import BINARY, check

with tempfile.TemporaryDirectory() as root:
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for name in ("XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
        env[name] = os.path.join(root, name.lower())
        os.makedirs(env[name], mode=0o700)
    result = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=30)
    check(result.returncode != 0, "a failed start ended with exit code 0")
    check("error while running Vellora: cannot open the display\n" in result.stderr, result.stderr)
print("ok")
