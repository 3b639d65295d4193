"""An AI agent drives the character through the real application: the MCP server starts from the
settings, get_character answers from the state the avatar page reported (the default 3D fox),
set_expression reaches the stage and shows in the next
get_character, and a wrong token is refused."""
import json
import os
import socket
import urllib.error
import urllib.request

from harness import App, check, require_display, wait_for

require_display()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def call(port, token, method, params, ident=1):
    body = json.dumps({"jsonrpc": "2.0", "id": ident, "method": method, "params": params}).encode()
    request = urllib.request.Request(
        f"http://127.0.0.1:{port}/mcp", data=body, method="POST",
        headers={"Authorization": f"Bearer {token}", "Content-Type": "application/json",
                 "Accept": "application/json, text/event-stream"})
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.loads(reply.read())


def tool(port, token, name, arguments):
    result = call(port, token, "tools/call", {"name": name, "arguments": arguments})["result"]
    return result["content"][0]["text"], result.get("isError", False)


def character(port, token):
    text, failed = tool(port, token, "get_character", {})
    return None if failed else json.loads(text)


def _try(function):
    try:
        return function()
    except (OSError, KeyError, ValueError):
        return None


port = free_port()
app = App(pages=None)
app.write_config({"openSettingsOnStart": False, "live": {"mcp": {"enabled": True, "port": port}}})
with app:
    app.wait_window("avatar")
    token = wait_for("mcp-token", lambda: open(os.path.join(app.data_folder(), "mcp-token")).read().strip()
                     if os.path.exists(os.path.join(app.data_folder(), "mcp-token")) else None)
    init = wait_for("the MCP server", lambda: _try(lambda: call(port, token, "initialize", {
        "protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "e2e", "version": "1"}})))
    check(init["result"]["serverInfo"]["version"] == "0.7.5", f"initialize: {init}")

    state = wait_for("a reported character", lambda: _try(lambda: character(port, token)), timeout=40)
    check(state["character"]["id"] == "vask.miso3d", f"shown: {state['character']}")
    check(state["expression"] is None, "no expression yet")

    text, failed = tool(port, token, "set_expression", {"expression": "happy"})
    check(not failed, f"set_expression: {text}")
    wait_for("the expression in the state", lambda: character(port, token)["expression"] == "happy")

    try:
        call(port, "0" * 64, "tools/list", {})
        raise AssertionError("a wrong token was let in")
    except urllib.error.HTTPError as error:
        check(error.code == 401, f"wrong token: {error.code}")
print("ok")
