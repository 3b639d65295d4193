"""Signing in as another account while a library sync runs, in the real application against the fake
maker's service: account A's sign-in is syncing a 640 KB model, which the service holds until B has
signed in and the list shows B's model. Once A's download is let go, nothing changes: B's model and its
file stay, A's model is neither listed nor on disk, and A's sign-in answers with A's address, no longer
signed in."""
import json
import os
import shutil
import tempfile

from harness import HERE, App, check, require_display, wait_for
from maker_service_support import MakerService

require_display()

work = tempfile.mkdtemp(prefix="vellora-account-switch-e2e-")
RELEASE = os.path.join(work, "release")
data = {
    "accounts": [
        {"email": "a@example.test", "password": "pw-a", "library": [
            {"id": "big", "version": "1", "title": "A's model", "package": "vask.big",
             "body": {"magic": "PK", "size": 640 * 1024}, "hold": RELEASE}]},
        {"email": "b@example.test", "password": "pw-b", "library": [
            {"id": "cat", "version": "1", "title": "B's cat", "package": "vask.cat",
             "body": {"magic": "PK", "size": 5000}}]},
    ],
}


def answer(app, name):
    return app.wait_log_prefix("avatar", name + " ", timeout=60)[len(name) + 1:]


with MakerService(data) as service:
    app = App(pages=os.path.join(HERE, "account_switch_pages"))
    service.point(app)
    app.write_config({"openSettingsOnStart": False})
    with app:
        app.wait_log("avatar", "ready", timeout=60)
        wait_for("A's download", lambda: any(r["path"] == "/v1/library/big/download" for r in service.requests()),
                 timeout=60)
        service.set(dict(data, products=[{"id": "go"}]))

        login_b = json.loads(answer(app, "login-b"))
        characters_b = json.loads(answer(app, "characters-b"))
        open(RELEASE, "w").close()
        app.wait_log("avatar", "done", timeout=60)
        login_a = json.loads(answer(app, "login-a"))
        characters_after = json.loads(answer(app, "characters-after"))
        models = sorted(os.listdir(os.path.join(app.data_folder(), "models")))
        print(f"B's sign-in answered {login_b}, listed {characters_b}; after A's download: A's sign-in answered "
              f"{login_a}, listed {characters_after}, model files {models}")

        check(login_b["signedIn"] is True and login_b["email"] == "b@example.test", f"B's sign-in: {login_b}")
        check(characters_b == ["vask.cat"], f"listed after B's sign-in: {characters_b}")
        check(login_a["email"] == "a@example.test" and login_a["signedIn"] is False, f"A's sign-in: {login_a}")
        check(characters_after == ["vask.cat"], f"listed after A's download ended: {characters_after}")
        check(models == ["cat.vaskx"], f"model files: {models}")
        check(not any(text.startswith("error") for _, _, text in app.entries()), f"page errors: {app.log()}")
shutil.rmtree(work, ignore_errors=True)
print("ok")
