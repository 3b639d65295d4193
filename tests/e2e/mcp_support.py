"""Talking to the application's MCP server from end-to-end tests: a free loopback port for it,
its token from the data folder, JSON-RPC calls and tool calls, and the character the stage reports."""
import json
import os
import socket
import urllib.request

from harness import App, wait_for


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def mcp_token(app):
    path = os.path.join(app.data_folder(), "mcp-token")
    return wait_for("mcp-token", lambda: open(path).read().strip() if os.path.exists(path) else None)


def call(port, token, method, params, ident=1, timeout=10):
    body = json.dumps({"jsonrpc": "2.0", "id": ident, "method": method, "params": params}).encode()
    request = urllib.request.Request(
        f"http://127.0.0.1:{port}/mcp", data=body, method="POST",
        headers={"Authorization": f"Bearer {token}", "Content-Type": "application/json",
                 "Accept": "application/json, text/event-stream"})
    with urllib.request.urlopen(request, timeout=timeout) as reply:
        return json.loads(reply.read())


def tool(port, token, name, arguments, timeout=10):
    """timeout: longer for a tool that waits for the stage (design_character)."""
    result = call(port, token, "tools/call", {"name": name, "arguments": arguments}, timeout=timeout)["result"]
    return result["content"][0]["text"], result.get("isError", False)


def character(port, token):
    text, failed = tool(port, token, "get_character", {})
    return None if failed else json.loads(text)


def attempt(function):
    """The function's result, or None while the server or the stage is not answering yet."""
    try:
        return function()
    except (OSError, KeyError, ValueError):
        return None


def app_with_mcp(settings=None, pages=None):
    """An App (the real pages unless `pages`) whose MCP server listens on a free port, its settings
    window left closed, with `settings` besides; (app, port)."""
    port = free_port()
    app = App(pages=pages)
    app.write_config({"openSettingsOnStart": False, **(settings or {}), "live": {"mcp": {"enabled": True, "port": port}}})
    return app, port


def reported(port, token, holds=lambda state: True):
    """The state get_character answers with, once a character is shown and `holds(state)`; None until then."""
    state = attempt(lambda: character(port, token))
    return state if state and holds(state) else None
