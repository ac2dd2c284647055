#!/usr/bin/python3
# A stand-in for the desktop's screen saver on a private session bus: it answers
# org.freedesktop.ScreenSaver's Inhibit and UnInhibit and writes each call, one a line, to the
# file named by its argument ("ready" once it owns the name).
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg type="s" name="application_name" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
  </interface>
</node>
"""

log = open(sys.argv[1], "a", buffering=1, encoding="utf-8")
next_cookie = [41]


def called(connection, sender, path, interface, method, parameters, invocation):
    if method == "Inhibit":
        application, reason = parameters.unpack()
        cookie = next_cookie[0]
        next_cookie[0] += 1
        log.write(f"Inhibit {application} {reason} -> {cookie}\n")
        invocation.return_value(GLib.Variant("(u)", (cookie,)))
    else:
        (cookie,) = parameters.unpack()
        log.write(f"UnInhibit {cookie}\n")
        invocation.return_value(None)


def bus_acquired(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/ScreenSaver", node.interfaces[0], called, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.ScreenSaver", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, lambda connection, name: log.write("ready\n"), None)
GLib.MainLoop().run()
