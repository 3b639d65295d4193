"""The fake maker's service (tests/fakes/maker_service.py) for end-to-end tests: HTTPS on loopback with
a throw-away CA, the requests it logged, and the environment that points the test program at it."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from harness import HERE

FAKE = os.path.join(HERE, "..", "fakes", "maker_service.py")


class MakerService:
    def __init__(self, data):
        self.work = tempfile.mkdtemp(prefix="vellora-maker-e2e-")
        certs = os.path.join(self.work, "certs")
        subprocess.run([os.path.join(HERE, "..", "chat", "make_test_ca.sh"), certs], check=True)
        self.ca = os.path.join(certs, "ca.pem")
        self.log_path = os.path.join(self.work, "requests.log")
        self.data_path = os.path.join(self.work, "data.json")
        self.set(data)
        self.process = subprocess.Popen([sys.executable, FAKE, certs, self.data_path, "--log", self.log_path],
                                        stdout=subprocess.PIPE, text=True)
        self.base = f"https://127.0.0.1:{self.process.stdout.readline().strip()}"

    def set(self, data):
        """Replaces the data set; written whole and renamed, so the service never reads half a file."""
        with open(self.data_path + ".tmp", "w") as f:
            json.dump(data, f)
        os.replace(self.data_path + ".tmp", self.data_path)

    def point(self, app, base=None):
        """Points the application at this service (or at `base`, trusting this service's CA)."""
        app.env["VELLORA_TEST_SERVICE"] = base or self.base
        app.env["VELLORA_TEST_SERVICE_CA"] = self.ca

    def requests(self):
        """The requests served so far: {"method", "path", "auth", "body"} each."""
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path) as f:
            return [entry for entry in map(json.loads, f) if "method" in entry]

    def stop(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
