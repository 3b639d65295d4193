"""A locked keyring whose unlock prompt nobody answers holds nothing up: the avatar page shows its
character and the MCP server answers while the prompt is still open, the saved record's characters
missing meanwhile and nothing written over. Once the prompt is answered, the saved imported
character is listed, and so is the one whose import ended before it was recorded."""
import json
import os
import time

from fake_keyring import Keyring, require_private_bus_and_crypto
from harness import check, require_display, wait_for
from mcp_support import app_with_mcp, attempt, call, mcp_token, reported, tool

require_display()
require_private_bus_and_crypto()

RECORD = {"email": "", "session": "", "models": {}, "imported": {"my.kept": {"name": "Kept", "kind": "2d"}}}


def listed_ids(port, token):
    text, failed = tool(port, token, "list_characters", {})
    return None if failed else [entry["id"] for entry in json.loads(text)["characters"]]


with Keyring(answer="wait") as keyring:
    app, port = app_with_mcp()
    folder = app.data_folder()
    characters = os.path.join(folder, "characters")
    os.makedirs(characters, mode=0o700)
    sealed = keyring.seal(RECORD)
    with open(os.path.join(folder, "account.bin"), "wb") as f:
        f.write(sealed)
    for name in ("my.kept.vask", "my.orphan.vask"):
        with open(os.path.join(characters, name), "wb") as f:
            f.write(b"PK\x03\x04")

    with app:
        token = mcp_token(app)
        wait_for("the keyring's unlock prompt", lambda: keyring.events("prompt-shown"), timeout=60)
        initialized = wait_for("the MCP server to answer while the prompt is open", lambda: attempt(lambda: call(
            port, token, "initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                        "clientInfo": {"name": "e2e", "version": "1"}})), timeout=120)
        mcp_at = time.monotonic() - app.started
        state = wait_for("the avatar page's character while the prompt is open",
                         lambda: reported(port, token), timeout=120)
        avatar_at = time.monotonic() - app.started
        check(not keyring.events("prompt"), "the prompt was answered before the test answered it")
        print(f"with the unlock prompt open: MCP answered {mcp_at:.1f} s, the avatar's character "
              f"{state['character']['id']} {avatar_at:.1f} s after start")

        ids = wait_for("the character list", lambda: attempt(lambda: listed_ids(port, token)))
        check("my.kept" not in ids, f"listed before its record was read: {ids}")
        check("my.orphan" not in ids, f"a file without a record was taken in while the record was unread: {ids}")
        with open(os.path.join(folder, "account.bin"), "rb") as f:
            check(f.read() == sealed, "account.bin was written over while its key was awaited")

        keyring.answer("accept")
        ids = wait_for("the saved characters to be listed once the prompt was answered",
                       lambda: {"my.kept", "my.orphan"} <= set(attempt(lambda: listed_ids(port, token)) or [])
                       and listed_ids(port, token), timeout=60)

        def saved_imports():
            with open(os.path.join(folder, "account.bin"), "rb") as f:
                return keyring.open(f.read())["imported"]
        imported = wait_for("the record with the import taken in", lambda: "my.orphan" in saved_imports() and saved_imports())
        check(imported == {"my.kept": {"name": "Kept", "kind": "2d"}, "my.orphan": {"name": "my.orphan", "kind": "2d"}},
              f"saved: {imported}")
        check(keyring.events("store") == [], "a new key went into the keyring")
        check(initialized["result"]["serverInfo"]["name"], f"initialize: {initialized}")
print("ok")
