"""Nothing of the program reaches its web processes. With the MCP server on and the settings window
open at start (its web process starts after the server has bound its port), no web process holds a
socket of the program's; so "New token", which restarts the server, finds the port free and the
server answers there again, with the new token only."""
import json
import os
import urllib.error
import urllib.request

from harness import HERE, App, check, require_display, wait_for
from mcp_support import attempt, call, free_port, mcp_token

require_display()


def children(pid):
    """Every process started by `pid`, and by those, and so on."""
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    parents.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(int(name))
            except OSError:
                pass
    found, waiting = [], [pid]
    while waiting:
        for child in parents.get(waiting.pop(), []):
            found.append(child)
            waiting.append(child)
    return found


def sockets(pid):
    held = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:"):
            held.add(target)
    return held


def shared_sockets(app):
    """{process: sockets it shares with the program}, for the program's web processes."""
    ours = sockets(app.process.pid)
    shared = {}
    for child in children(app.process.pid):
        try:
            with open(f"/proc/{child}/comm") as f:
                name = f"{f.read().strip()} {child}"
            common = sockets(child) & ours
        except OSError:
            continue  # ended meanwhile
        if common:
            shared[name] = sorted(common)
    return shared


def refused(port, token):
    try:
        call(port, token, "ping", {})
        return None
    except urllib.error.HTTPError as error:
        return error.code


port = free_port()
app = App(pages=os.path.join(HERE, "descriptor_pages"))
app.write_config({"live": {"mcp": {"enabled": True, "port": port}}})
with app:
    app.wait_window("settings")
    app.wait_log("settings", "listening")
    old = mcp_token(app)
    wait_for("the MCP server", lambda: attempt(lambda: call(port, old, "ping", {})), timeout=30)
    web = [pid for pid in children(app.process.pid) if open(f"/proc/{pid}/comm").read().startswith("WebKitWebProces")]
    check(len(web) >= 2, f"web processes of the avatar and the settings windows: {web}")
    check(shared_sockets(app) == {}, f"sockets of the program held by its web processes: {shared_sockets(app)}")

    # "New token" restarts the server on the same port.
    request = urllib.request.Request(f"http://127.0.0.1:{port}/event?name=new-token",
                                     headers={"Authorization": f"Bearer {old}"})
    with urllib.request.urlopen(request, timeout=10) as reply:
        check(json.loads(reply.read()) == {"raised": "new-token"}, "the event")
    info = json.loads(app.wait_log_prefix("settings", "regenerated ")[len("regenerated "):])
    new = info["token"]
    check(new != old and info["url"] == f"http://127.0.0.1:{port}/mcp", f"connection info {info}")
    answer = wait_for("the server with the new token", lambda: attempt(lambda: call(port, new, "ping", {})), timeout=30)
    check(answer == {"jsonrpc": "2.0", "id": 1, "result": {}}, f"ping: {answer}")
    check(refused(port, old) == 401, "the old token still works")
    check(shared_sockets(app) == {}, f"after the restart: {shared_sockets(app)}")
print("ok")
