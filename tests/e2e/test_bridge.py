"""The page bridge in the real web view: a page built from the bridge's own modules invokes a JSON
command (key order kept), sends a raw body with headers (a non-Latin-1 name arrives whole), receives
an event addressed to its window, and hears its own emit to every window."""
import os
import subprocess
import tempfile

from harness import HERE, App, check, require_display

require_display()

UI = os.path.join(HERE, "..", "..", "ui")
page = tempfile.mkdtemp(prefix="vellora-bridge-page-")
subprocess.run(["node", os.path.join(UI, "node_modules", "vite", "bin", "vite.js"), "build", "--config",
                os.path.join(HERE, "bridge_page", "vite.config.mjs")],
               cwd=UI, env=dict(os.environ, VELLORA_PAGE_OUT=page), check=True, timeout=120)

app = App(pages=page)
app.write_config({"openSettingsOnStart": False})
with app:
    app.wait_log("avatar", "desktop true")
    app.wait_log("avatar", 'json {"z":1,"a":[1,2],"name":"Vellora"}')
    app.wait_log("avatar", "raw sent")
    records = [text for _, _, text in app.entries("avatar") if text.startswith("record ")]
    check(len(records) == 1, f"records: {records}")
    # The name travels percent-encoded, as the character import expects it.
    check(records[0] == "record raw=true bytes=504b030400ff x-vask-id=my.fox x-vask-name=C%C3%A1o%20nh%E1%BB%8F",
          f"raw command: {records[0]}")
    app.wait_log("avatar", 'event {"b":2,"a":1}')
    app.wait_log("avatar", 'emit {"from":"bridge"}')
    check(not any(text.startswith("error") for _, _, text in app.entries("avatar")), f"page errors: {app.log()}")
print("ok")
