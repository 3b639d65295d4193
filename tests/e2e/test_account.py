"""The online services in the real application against the fake maker's service (HTTPS on loopback,
reached through the test build's VELLORA_TEST_SERVICE): the catalogue while signed out, a failed and a
good sign-in with its library sync, reading a library character, an update check and an install that
verifies the installer's signature and ends on the manual path, sign-out, and the start-up check
(with an update: the settings window comes forward and the pages are told; without the service:
nothing happens). The session token never reaches the program's output."""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from harness import HERE, App, check, require_display, wait_for

require_display()
if not shutil.which("minisign"):
    print("minisign is not installed; skipped")
    sys.exit(77)

FAKE = os.path.join(HERE, "..", "fakes", "maker_service.py")
work = tempfile.mkdtemp(prefix="vellora-account-e2e-")
certs = os.path.join(work, "certs")
subprocess.run([os.path.join(HERE, "..", "chat", "make_test_ca.sh"), certs], check=True)

# A throw-away signing key and a signed "installer".
subprocess.run(["minisign", "-G", "-W", "-p", f"{work}/key.pub", "-s", f"{work}/key.sec"], check=True,
               capture_output=True)
with open(f"{work}/installer.exe", "wb") as f:
    f.write(b"MZ" + b"\0" * 100000)
subprocess.run(["minisign", "-S", "-s", f"{work}/key.sec", "-m", f"{work}/installer.exe"], check=True,
               capture_output=True)
with open(f"{work}/key.pub", "rb") as f:
    public_key = base64.b64encode(f.read()).decode()

data = {
    "accounts": [{"email": "a@example.test", "password": "pw-a", "library": [
        {"id": "fox", "version": "1", "title": "Shop Fox", "package": "vask.fox", "body": {"magic": "PK", "size": 5000}},
        {"id": "owl", "version": "2", "body": {"magic": "glTF", "size": 7000}}]}],
    "products": [{"id": "fox", "kind": "model", "title": "Shop Fox", "hasPreview": True}],
    "pictures": {"fox": {"preview": {"size": 1234}}},
    # The manifest comes late, so that the check after start finds the test page listening even on a
    # loaded machine (the event goes to the pages open at that moment).
    "update": {"version": "0.8.0", "notes": "Faster.", "file": f"{work}/installer.exe",
               "signatureFile": f"{work}/installer.exe.minisig", "delay": 5},
}
with open(f"{work}/data.json", "w") as f:
    json.dump(data, f)
fake = subprocess.Popen([sys.executable, FAKE, certs, f"{work}/data.json", "--log", f"{work}/requests.log"],
                        stdout=subprocess.PIPE, text=True)
port = fake.stdout.readline().strip()


def service_env(app, base):
    app.env["VELLORA_TEST_SERVICE"] = base
    app.env["VELLORA_TEST_SERVICE_CA"] = f"{certs}/ca.pem"
    app.env["VELLORA_TEST_UPDATER_KEY"] = public_key


def answers(app):
    out = {}
    for _, _, line in app.entries("avatar"):
        name, _, rest = line.partition(" ")
        out.setdefault(name, rest)
    return out


try:
    app = App(pages=os.path.join(HERE, "account_pages"))
    service_env(app, f"https://127.0.0.1:{port}")
    app.write_config({"openSettingsOnStart": False})
    with app:
        app.wait_log("avatar", "ready")
        wait_for("the last answer", lambda: "account-events" in answers(app), timeout=90)
        got = answers(app)
        check(json.loads(got["account"])["signedIn"] is False, got["account"])
        check(json.loads(got["products"]) == {"products": data["products"]}, got["products"])
        check(got["preview"] == "1234", got["preview"])
        check(got["gallery-17"] == "failed No such item.", got["gallery-17"])
        check(got["wrong-password"] == "failed Wrong email or password.", got["wrong-password"])
        login = json.loads(got["login"])
        check(login["signedIn"] is True and login["email"] == "a@example.test", got["login"])
        check(json.loads(got["characters"]) == [
            {"id": "vask.fox", "name": "Shop Fox", "source": "store", "kind": "2d", "product": "fox"},
            {"id": "owl", "name": "owl", "source": "store", "kind": "3d", "product": "owl"}], got["characters"])
        check(got["read"] == "5000", got["read"])
        check(json.loads(got["update-check"]) == {"current": "0.7.5", "available": True, "version": "0.8.0",
                                                  "notes": "Faster.", "manual": False}, got["update-check"])
        check(got["update-install"] == "failed The update could not be installed: this computer cannot run the "
              "Windows installer. Download the new version from the download page.", got["update-install"])
        check(json.loads(got["logout"])["signedIn"] is False, got["logout"])
        check(json.loads(got["characters-after-logout"]) == ["vask.fox", "owl"], got["characters-after-logout"])
        check(got["account-events"] == "2", got["account-events"])

        # The check after start found the update: the pages heard of it and the settings window came.
        app.wait_log("avatar", 'update-event {"version":"0.8.0","notes":"Faster."}', timeout=60)
        app.wait_window("settings")
        app.wait_log("settings", "settings-opened")
        with open(f"{work}/requests.log") as f:
            requests = [json.loads(line) for line in f if '"method"' in line]
        check(sum(r["path"] == "/downloads/installer" for r in requests) == 1, "the installer was not downloaded once")
        check("sess-" not in app.output_text(), "a session token reached the program's output")

    # No service at start: nothing visible, no window, no event.
    quiet = App(pages=os.path.join(HERE, "account_pages"))
    service_env(quiet, "https://127.0.0.1:9")
    quiet.write_config({"openSettingsOnStart": False})
    with quiet:
        quiet.wait_log("avatar", "ready")
        wait_for("the last answer", lambda: "account-events" in answers(quiet), timeout=60)
        check(answers(quiet)["update-check"] == "failed Could not reach the update server.", answers(quiet))
        time.sleep(6)
        check("settings" not in quiet.windows(), "the settings window opened without an update")
        check(not any(t.startswith("update-event") for _, _, t in quiet.entries()), "an update event without an update")
finally:
    fake.kill()
    fake.wait()
    shutil.rmtree(work, ignore_errors=True)
print("ok")
