"""The desktop keyring for end-to-end tests: the fake Secret Service (tests/fakes/secret_service.py)
on the test's own session bus, holding the key of a saved account that the test seals itself, as
the application seals "account.bin" (AES-256-GCM under a key found by its id)."""
import json
import os
import secrets
import subprocess
import sys
import tempfile

from harness import HERE, SKIP

FAKE = os.path.join(HERE, "..", "fakes", "secret_service.py")
DEBIAN_PYTHON = "/usr/bin/python3"


def require_private_bus_and_crypto():
    """The fake keyring must not be seen by other tests' programs: the test runs on a session bus of
    its own (ctest starts it under dbus-run-session). Sealing needs Debian's python3-cryptography,
    which a version manager's interpreter may lack: the test then runs again under Debian's."""
    if not os.environ.get("VELLORA_PRIVATE_SESSION_BUS"):
        print("needs a session bus of its own; skipped")
        sys.exit(SKIP)
    try:
        import cryptography  # noqa: F401
        import gi  # noqa: F401
    except ImportError:
        if os.path.exists(DEBIAN_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON):
            os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON, *sys.argv])
        print("no python3-cryptography or PyGObject; skipped")
        sys.exit(SKIP)


def sealed_account(record, key, key_id):
    """`record` (the account record as a dict) sealed under `key` as "account.bin" holds it."""
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
    header = b"VKA2" + key_id.encode()
    nonce = os.urandom(12)
    plain = json.dumps(record, separators=(",", ":")).encode()
    return header + nonce + AESGCM(key).encrypt(nonce, plain, b"vask-desktop-account1" + header)


def opened_account(data, key):
    """The record (a dict) that "account.bin" holds, sealed under `key`."""
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
    header, nonce, sealed = data[:20], data[20:32], data[32:]
    return json.loads(AESGCM(key).decrypt(nonce, sealed, b"vask-desktop-account1" + header))


class Keyring:
    """The fake keyring holding one account key, locked unless `locked` is false; its unlock prompt
    answers as `answer` says ("wait": not until answer() is called)."""

    def __init__(self, answer="wait", locked=True):
        self.key = secrets.token_bytes(32)
        self.key_id = secrets.token_hex(8)
        self.folder = tempfile.mkdtemp(prefix="vellora-keyring-")
        self.control_path = os.path.join(self.folder, "control.json")
        self.log_path = os.path.join(self.folder, "log.jsonl")
        item = {"attributes": {"xdg:schema": "app.vellora.desktop.AccountKey", "application": "app.vellora.desktop",
                               "key": self.key_id}, "secret": self.key.hex()}
        self.control = {"answer": answer, "lockCount": 1 if locked else 0, "items": [item]}
        self._write_control()
        self.process = subprocess.Popen([DEBIAN_PYTHON, FAKE, self.control_path, self.log_path],
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if line != "ready":
            raise AssertionError(f"the fake keyring did not start: {line!r}")

    def _write_control(self):
        with open(self.control_path + ".tmp", "w") as f:
            json.dump(self.control, f)
        os.replace(self.control_path + ".tmp", self.control_path)

    def seal(self, record):
        return sealed_account(record, self.key, self.key_id)

    def open(self, data):
        return opened_account(data, self.key)

    def answer(self, answer="accept"):
        self.control["answer"] = answer
        self._write_control()

    def events(self, kind):
        try:
            with open(self.log_path) as f:
                return [entry for entry in map(json.loads, f) if entry["event"] == kind]
        except FileNotFoundError:
            return []

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
