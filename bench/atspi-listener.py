#!/usr/bin/python3
# Registers for AT-SPI object, window and focus events on the accessibility bus as a screen reader
# does, and counts the signals that arrive; run by bench/queue-download-vs-cli inside its D-Bus
# session. Prints the count on SIGTERM.
import sys, signal
import dbus, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
address = session.get_object('org.a11y.Bus', '/org/a11y/bus').GetAddress(dbus_interface='org.a11y.Bus')
bus = dbus.bus.BusConnection(address)
registry = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/registry')
count = {'n': 0}
def on_signal(*args, **kw):
    count['n'] += 1
bus.add_signal_receiver(on_signal, interface_keyword='iface', member_keyword='member', path_keyword='path')
for event in ['object:', 'window:', 'focus:']:
    registry.RegisterEvent(event, dbus.Array([], signature='s'), '', dbus_interface='org.a11y.atspi.Registry')
loop = GLib.MainLoop()
def stop(*_):
    print('listener: %d signals' % count['n'], file=sys.stderr)
    loop.quit()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: (stop(), False)[1])
print('listening', file=sys.stderr, flush=True)
loop.run()
