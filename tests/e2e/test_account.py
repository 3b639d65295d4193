"""The online services in the real application against the fake maker's service (HTTPS on loopback,
reached through the test program's VELLORA_TEST_SERVICE): the catalogue while signed out, a failed and a
good sign-in with its library sync, reading a library character, an update check and an install that
take the manual path at once (a 200 MB installer is never fetched), sign-out, and the start-up check
(with an update: the settings window comes forward and the pages are told; without the service:
nothing happens). The session token never reaches the program's output."""
import json
import os
import shutil
import tempfile
import time

from harness import HERE, App, check, require_display, wait_for
from maker_service_support import MakerService

require_display()

work = tempfile.mkdtemp(prefix="vellora-account-e2e-")
LISTENING = os.path.join(work, "listening")
data = {
    "accounts": [{"email": "a@example.test", "password": "pw-a", "library": [
        {"id": "fox", "version": "1", "title": "Shop Fox", "package": "vask.fox", "body": {"magic": "PK", "size": 5000}},
        {"id": "owl", "version": "2", "body": {"magic": "glTF", "size": 7000}}]}],
    "products": [{"id": "fox", "kind": "model", "title": "Shop Fox", "hasPreview": True}],
    "pictures": {"fox": {"preview": {"size": 1234}}},
    # The manifest is held until the test page listens (the event goes to the pages open at that
    # moment): "hold" is set to a file the test makes then. Its installer would be 200 MB, made by the
    # fake only as it is sent.
    "update": {"version": "0.8.0", "notes": "Faster.", "body": {"magic": "MZ", "size": 200_000_000},
               "signature": "c2lnbmVk", "hold": LISTENING},
}


def answers(app):
    out = {}
    for _, _, line in app.entries("avatar"):
        name, _, rest = line.partition(" ")
        out.setdefault(name, rest)
    return out


with MakerService(data) as service:
    app = App(pages=os.path.join(HERE, "account_pages"))
    service.point(app)
    app.write_config({"openSettingsOnStart": False})
    with app:
        app.wait_log("avatar", "ready")
        open(LISTENING, "w").close()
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
                                                  "notes": "Faster.", "manual": True}, got["update-check"])
        check(got["update-install"] == "failed The update could not be installed: on Linux, new versions of "
              "Vellora come from the download page.", got["update-install"])
        check(json.loads(got["logout"])["signedIn"] is False, got["logout"])
        check(json.loads(got["characters-after-logout"]) == ["vask.fox", "owl"], got["characters-after-logout"])
        check(got["account-events"] == "2", got["account-events"])

        # The check after start found the update: the pages heard of it and the settings window came.
        app.wait_log("avatar", 'update-event {"version":"0.8.0","notes":"Faster."}', timeout=60)
        app.wait_window("settings")
        app.wait_log("settings", "settings-opened")
        check(not any(r["path"] == "/downloads/installer" for r in service.requests()), "the installer was fetched")
        check("sess-" not in app.output_text(), "a session token reached the program's output")

    # No service at start: nothing visible, no window, no event.
    quiet = App(pages=os.path.join(HERE, "account_pages"))
    service.point(quiet, "https://127.0.0.1:9")
    quiet.write_config({"openSettingsOnStart": False})
    with quiet:
        quiet.wait_log("avatar", "ready")
        wait_for("the last answer", lambda: "account-events" in answers(quiet), timeout=60)
        check(answers(quiet)["update-check"] == "failed Could not reach the update server.", answers(quiet))
        time.sleep(6)  # the check after start runs 4 s after it; failing, it leaves no sign to wait for
        check("settings" not in quiet.windows(), "the settings window opened without an update")
        check(not any(t.startswith("update-event") for _, _, t in quiet.entries()), "an update event without an update")
shutil.rmtree(work, ignore_errors=True)
print("ok")
