#!/usr/bin/python3
"""A stand-in desktop notification service for tests.

Owns org.freedesktop.Notifications on the session bus and appends every
Notify call it receives, as one JSON object per line, to the file named by the
first argument. With --silent it records calls but never answers them, like a
hung daemon. Prints "ready" once it owns the name.
"""
import argparse
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"


class NotificationService(dbus.service.Object):
    def __init__(self, bus, log_path, silent):
        super().__init__(bus, OBJECT_PATH)
        self.log_path = log_path
        self.silent = silent
        self.next_id = 1

    @dbus.service.method(BUS_NAME, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
               expire_timeout, reply, error):
        record = {
            "app_name": str(app_name),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "hints": {str(k): str(v) for k, v in hints.items()},
        }
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record) + "\n")
        if not self.silent:
            reply(dbus.UInt32(self.next_id))
            self.next_id += 1

    @dbus.service.method(BUS_NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body", "icon-static"]

    @dbus.service.method(BUS_NAME, out_signature="ssss")
    def GetServerInformation(self):
        return ("fake-notifications", "pomly tests", "1.0", "1.2")

    @dbus.service.method(BUS_NAME, in_signature="u")
    def CloseNotification(self, notification_id):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    service = NotificationService(bus, args.log, args.silent)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    sys.exit(main())
