#!/usr/bin/python3
"""A fake Secret Service (org.freedesktop.secrets) on the session bus, for tests of the keyring code.

Usage: secret_service.py CONTROL_JSON LOG_FILE
  Takes the name org.freedesktop.secrets, prints "ready" on its first line, then serves until killed.
  Run it only on a private session bus (dbus-run-session): it stands in for the desktop's keyring.

One keyring ("login", also the alias "default") with "plain" sessions only, which libsecret falls
back to. Unlocking it needs a prompt, answered as the control file says at that moment:
  {"answer": "accept" | "dismiss", "lockCount": N, "promptDelay": seconds}
  answer       the user's answer to every unlock prompt (default "accept"); "wait": the prompt stays
               open, unanswered, until the control file gives another answer
  lockCount    each time it grows, the keyring locks again (at the next call)
  promptDelay  how long the user takes to answer a prompt (default 0); other calls are served meanwhile
  items        entries to start with: [{"attributes": {...}, "secret": text}] (read once at start)
LOG_FILE gets one JSON line per prompt shown ({"event": "prompt-shown"}), per prompt answered
({"event": "prompt", "answer"}) and per stored entry ({"event": "store", "attributes"}).
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

CONTROL, LOG = sys.argv[1], sys.argv[2]
ROOT = "/org/freedesktop/secrets"
COLLECTION = ROOT + "/collection/login"
ALIAS = ROOT + "/aliases/default"
SESSION = ROOT + "/session/s1"

XML = """
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession"><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/></method>
    <method name="SearchItems"><arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/></method>
    <method name="Unlock"><arg type="ao" direction="in"/>
      <arg type="ao" direction="out"/><arg type="o" direction="out"/></method>
    <method name="GetSecrets"><arg type="ao" direction="in"/><arg type="o" direction="in"/>
      <arg type="a{o(oayays)}" direction="out"/></method>
    <method name="ReadAlias"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem"><arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/>
      <arg type="b" direction="in"/><arg type="o" direction="out"/><arg type="o" direction="out"/></method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="GetSecret"><arg type="o" direction="in"/><arg type="(oayays)" direction="out"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
</node>
"""
INFO = Gio.DBusNodeInfo.new_for_xml(XML)
SERVICE_IFACE, COLLECTION_IFACE, ITEM_IFACE, PROMPT_IFACE = INFO.interfaces

state = {"locked": False, "lock_count": 0, "items": {}, "prompts": 0}
connection = None


def control():
    try:
        with open(CONTROL) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def log(entry):
    with open(LOG, "a") as f:
        f.write(json.dumps(entry) + "\n")


def apply_control():
    wanted = int(control().get("lockCount", 0))
    if wanted > state["lock_count"]:
        state["lock_count"] = wanted
        set_locked(True)


def set_locked(locked):
    state["locked"] = locked
    # Proxies keep property values: tell them, as a real keyring does.
    for path, iface in [(COLLECTION, COLLECTION_IFACE.name), (ALIAS, COLLECTION_IFACE.name)] + [
            (p, ITEM_IFACE.name) for p in state["items"]]:
        body = GLib.Variant("(sa{sv}as)", (iface, {"Locked": GLib.Variant("b", locked)}, []))
        connection.emit_signal(None, path, "org.freedesktop.DBus.Properties", "PropertiesChanged", body)


def secret_struct(item):
    return (SESSION, b"", item["secret"].encode(), "text/plain")


def matching(attributes):
    return [p for p, item in state["items"].items()
            if all(item["attributes"].get(k) == v for k, v in attributes.items())]


def add_item(attributes, secret, label=""):
    path = f"{COLLECTION}/i{len(state['items']) + 1}"
    state["items"][path] = {"attributes": dict(attributes), "secret": secret, "label": label}
    connection.register_object(path, ITEM_IFACE, on_call, on_property, None)
    return path


def new_prompt(paths):
    state["prompts"] += 1
    path = f"{ROOT}/prompt/p{state['prompts']}"
    registration = []

    def on_prompt_call(conn, sender, object_path, iface, method, params, invocation):
        invocation.return_value(None)
        delay = 0
        if method == "Prompt":
            log({"event": "prompt-shown"})
            delay = float(control().get("promptDelay", 0))

        def answer_prompt():
            answer = control().get("answer", "accept")
            if answer == "wait" and method == "Prompt":
                GLib.timeout_add(100, answer_prompt)
                return False
            log({"event": "prompt", "answer": answer})
            dismissed = method == "Dismiss" or answer != "accept"
            if not dismissed:
                set_locked(False)
            result = GLib.Variant("ao", [] if dismissed else paths)
            conn.emit_signal(None, object_path, PROMPT_IFACE.name, "Completed", GLib.Variant("(bv)", (dismissed, result)))
            conn.unregister_object(registration[0])
            return False

        GLib.timeout_add(int(delay * 1000), answer_prompt)

    registration.append(connection.register_object(path, PROMPT_IFACE, on_prompt_call, None, None))
    return path


def on_call(conn, sender, path, iface, method, params, invocation):
    apply_control()
    args = params.unpack()
    if iface == SERVICE_IFACE.name:
        if method == "OpenSession":
            if args[0] != "plain":
                return invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "plain only")
            return invocation.return_value(GLib.Variant("(vo)", (GLib.Variant("s", ""), SESSION)))
        if method == "SearchItems":
            found = matching(args[0])
            unlocked, locked = ([], found) if state["locked"] else (found, [])
            return invocation.return_value(GLib.Variant("(aoao)", (unlocked, locked)))
        if method == "Unlock":
            if not state["locked"]:
                return invocation.return_value(GLib.Variant("(aoo)", (args[0], "/")))
            return invocation.return_value(GLib.Variant("(aoo)", ([], new_prompt(args[0]))))
        if method == "GetSecrets":
            secrets = {} if state["locked"] else {
                p: secret_struct(state["items"][p]) for p in args[0] if p in state["items"]}
            return invocation.return_value(GLib.Variant("(a{o(oayays)})", (secrets,)))
        if method == "ReadAlias":
            return invocation.return_value(GLib.Variant("(o)", (COLLECTION if args[0] == "default" else "/",)))
    if iface == COLLECTION_IFACE.name and method == "CreateItem":
        if state["locked"]:
            return invocation.return_dbus_error("org.freedesktop.Secret.Error.IsLocked", "locked")
        properties, secret, replace = args
        attributes = properties.get("org.freedesktop.Secret.Item.Attributes", {})
        value = bytes(secret[2]).decode()
        existing = matching(attributes) if replace else []
        if existing:
            state["items"][existing[0]]["secret"] = value
            item = existing[0]
        else:
            item = add_item(attributes, value, properties.get("org.freedesktop.Secret.Item.Label", ""))
        log({"event": "store", "attributes": attributes})
        return invocation.return_value(GLib.Variant("(oo)", (item, "/")))
    if iface == ITEM_IFACE.name and method == "GetSecret":
        if state["locked"]:
            return invocation.return_dbus_error("org.freedesktop.Secret.Error.IsLocked", "locked")
        return invocation.return_value(GLib.Variant("((oayays))", (secret_struct(state["items"][path]),)))
    invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", f"{iface}.{method}")


def on_property(conn, sender, path, iface, name):
    if iface == SERVICE_IFACE.name:
        return GLib.Variant("ao", [COLLECTION])
    if iface == COLLECTION_IFACE.name:
        values = {"Items": GLib.Variant("ao", list(state["items"])), "Label": GLib.Variant("s", "Login"),
                  "Locked": GLib.Variant("b", state["locked"])}
        return values.get(name, GLib.Variant("t", 0))
    item = state["items"][path]
    values = {"Locked": GLib.Variant("b", state["locked"]), "Attributes": GLib.Variant("a{ss}", item["attributes"]),
              "Label": GLib.Variant("s", item["label"])}
    return values.get(name, GLib.Variant("t", 0))


def on_bus(conn, name):
    global connection
    connection = conn
    conn.register_object(ROOT, SERVICE_IFACE, on_call, on_property, None)
    for path in (COLLECTION, ALIAS):
        conn.register_object(path, COLLECTION_IFACE, on_call, on_property, None)
    for entry in control().get("items", []):
        add_item(entry["attributes"], entry["secret"])


def on_name(conn, name):
    print("ready", flush=True)


def on_lost(conn, name):
    sys.exit("could not take org.freedesktop.secrets")


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.MainLoop().run()
