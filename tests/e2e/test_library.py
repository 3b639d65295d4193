"""The character library in the real application: a built-in package imported under another id and a
VRM model imported through the page bridge, both listed and read back, a file that is no character
refused, the real avatar window showing the imported package once it is chosen, and a removal."""
import json
import os
import shutil
import stat
import struct
import subprocess
import tempfile

from harness import BINARY, HERE, App, check, require_display

require_display()

UI = os.path.join(HERE, "..", "..", "ui")
REAL_PAGES = os.path.join(os.path.dirname(BINARY), "assets", "ui-dist")


def tiny_vrm():
    """A GLB with one JSON chunk declaring a VRM 1.0 model: enough for the library, which only sniffs."""
    document = {"asset": {"version": "2.0"}, "extensionsUsed": ["VRMC_vrm"],
                "extensions": {"VRMC_vrm": {"specVersion": "1.0", "meta": {
                    "name": "Tiny", "authors": ["Vellora tests"], "licenseUrl": "https://vrm.dev/licenses/1.0/"},
                    "humanoid": {"humanBones": {}}}}}
    chunk = json.dumps(document).encode()
    chunk += b" " * (-len(chunk) % 4)
    return struct.pack("<4sII", b"glTF", 2, 12 + 8 + len(chunk)) + struct.pack("<I4s", len(chunk), b"JSON") + chunk


def build_pages():
    """The real pages, with the test page as settings.html and a VRM fixture beside them."""
    pages = tempfile.mkdtemp(prefix="vellora-library-pages-")
    built = tempfile.mkdtemp(prefix="vellora-library-page-")
    shutil.copytree(REAL_PAGES, pages, dirs_exist_ok=True)
    subprocess.run(["node", os.path.join(UI, "node_modules", "vite", "bin", "vite.js"), "build", "--config",
                    os.path.join(HERE, "library_page", "vite.config.mjs")],
                   cwd=UI, env=dict(os.environ, VELLORA_PAGE_OUT=built), check=True, timeout=120)
    shutil.copytree(built, pages, dirs_exist_ok=True)
    shutil.rmtree(built, ignore_errors=True)
    os.makedirs(os.path.join(pages, "fixtures"))
    with open(os.path.join(pages, "fixtures", "tiny.vrm"), "wb") as f:
        f.write(tiny_vrm())
    return pages


pages = build_pages()
app = App(pages=pages)
with app:
    listed = json.loads(app.wait_log_prefix("settings", "list ", timeout=60)[len("list "):])
    check(listed == [
        {"id": "my.bolt-copy", "name": "Bolt & co", "source": "installed", "kind": "2d"},
        {"id": "vrm.mochi-0badf00d", "name": "Mochi nhập", "source": "installed", "kind": "3d"},
    ], f"listed: {listed}")
    app.wait_log("settings", "read true true")
    app.wait_log("settings", "refused That file is not a character package or a VRM model.")
    app.wait_log("settings", "account events 2")

    shown = json.loads(app.wait_log_prefix("settings", "shown ", timeout=60)[len("shown "):])
    check(shown == {"character": "vask.bolt", "name": "Bolt", "error": None}, f"avatar state: {shown}")
    app.wait_log("settings", 'after removal ["my.bolt-copy"]')

    folder = app.data_folder()
    with open(os.path.join(pages, "characters", "vask.bolt.vask"), "rb") as f, \
            open(os.path.join(folder, "characters", "my.bolt-copy.vask"), "rb") as g:
        check(f.read() == g.read(), "the stored package differs from the imported one")
    check(not os.path.exists(os.path.join(folder, "characters", "vrm.mochi-0badf00d.vask")), "removed file remains")
    mode = stat.S_IMODE(os.stat(os.path.join(folder, "account.bin")).st_mode)
    check(mode == 0o600, f"account.bin mode {oct(mode)}")
    check(not any(text.startswith("error") for _, _, text in app.entries()), f"page errors: {app.log()}")
shutil.rmtree(pages, ignore_errors=True)
print("ok")
