"""The desktop panel's side of the tray protocol: a StatusNotifier watcher that records the items
that register, and an item's menu read and clicked over D-Bus (dbusmenu). Needs PyGObject."""
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""


class Watcher:
    """The panel's side of the tray protocol: records the items that register. `refuse` is how many
    registrations it answers with an error first, as a panel still starting up may."""

    def __init__(self, refuse=0):
        self.items = []  # (bus name, object path)
        self.refuse = refuse
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.registration = self.bus.register_object("/StatusNotifierWatcher", info, self.on_call, self.on_property, None)
        self.owner = Gio.bus_own_name_on_connection(self.bus, "org.kde.StatusNotifierWatcher",
                                                    Gio.BusNameOwnerFlags.NONE, None, None)
        self.loop = GLib.MainLoop()
        threading.Thread(target=self.loop.run, daemon=True).start()

    def stop(self):
        """The panel goes away (its name leaves the bus)."""
        Gio.bus_unown_name(self.owner)
        self.bus.unregister_object(self.registration)
        self.loop.quit()

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem" and self.refuse > 0:
            self.refuse -= 1
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "not ready")
            return
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            self.items.append((sender, service) if service.startswith("/") else (service, "/StatusNotifierItem"))
        invocation.return_value(None)

    def on_property(self, connection, sender, path, interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", []),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    def call(self, name, path, interface, method, args, reply):
        return self.bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()


class Menu:
    def __init__(self, watcher, name, path):
        self.watcher, self.name = watcher, name
        self.path = watcher.call(name, path, "org.freedesktop.DBus.Properties", "Get",
                                 GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")[0]

    def items(self):
        """[(id, label, toggle state or None)] of the visible entries, separators as label None."""
        layout = self.watcher.call(self.name, self.path, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")[1]
        out = []
        for child in layout[2]:
            item_id, props, _ = child
            if props.get("visible", True) is False:
                continue
            label = None if props.get("type") == "separator" else props.get("label", "").replace("_", "")
            out.append((item_id, label, props.get("toggle-state")))
        return out

    def click(self, label):
        item_id = next(i for i, text, _ in self.items() if text == label)
        self.watcher.call(self.name, self.path, "com.canonical.dbusmenu", "Event",
                          GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)), None)
