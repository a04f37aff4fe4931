#!/usr/bin/python3
# A desktop notification service for the sandbox's session bus: owns
# org.freedesktop.Notifications and appends every notification it is asked to show to the file
# given as its argument, one JSON line {app, summary, body, actions} (actions: the buttons' labels).
# Buttons whose label is listed in QUORIN_NOTIFICATION_CLICKS ("|" between labels) are pressed as
# soon as their notification is shown. It also stands in for the desktop's file manager
# (org.freedesktop.FileManager1): each ShowItems call is one JSON line {ShowItems: uris} in
# file-manager.jsonl beside that file.
import os
import json
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = '''<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>'''

FILE_MANAGER = '''<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>'''

shown = sys.argv[1]
file_manager = os.path.join(os.path.dirname(shown), 'file-manager.jsonl')
clicks = [label for label in os.environ.get('QUORIN_NOTIFICATION_CLICKS', '').split('|') if label]
count = 0


def call(connection, sender, path, interface, method, parameters, invocation):
    global count
    if method == 'Notify':
        app, _, _, summary, body, actions = parameters.unpack()[:6]
        # Pairs of action key and label; the key "default" is the notification's own click.
        labels = [actions[i + 1] for i in range(0, len(actions) - 1, 2) if actions[i] != 'default']
        with open(shown, 'a', encoding='utf-8') as out:
            out.write(json.dumps({'app': app, 'summary': summary, 'body': body, 'actions': labels},
                                 ensure_ascii=False) + '\n')
        count += 1
        invocation.return_value(GLib.Variant('(u)', (count,)))
        for i in range(0, len(actions) - 1, 2):
            if actions[i + 1] in clicks:
                connection.emit_signal(None, '/org/freedesktop/Notifications', 'org.freedesktop.Notifications',
                                       'ActionInvoked', GLib.Variant('(us)', (count, actions[i])))
    elif method == 'GetCapabilities':
        invocation.return_value(GLib.Variant('(as)', (['body', 'actions'],)))
    elif method == 'GetServerInformation':
        invocation.return_value(GLib.Variant('(ssss)', ('quorin-test', 'quorin', '1', '1.2')))
    else:
        invocation.return_value(None)


def acquired(connection, name):
    connection.register_object('/org/freedesktop/Notifications',
                               Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0], call, None, None)


def show_items(connection, sender, path, interface, method, parameters, invocation):
    uris = parameters.unpack()[0]
    with open(file_manager, 'a', encoding='utf-8') as out:
        out.write(json.dumps({method: uris}, ensure_ascii=False) + '\n')
    invocation.return_value(None)


def file_manager_acquired(connection, name):
    connection.register_object('/org/freedesktop/FileManager1',
                               Gio.DBusNodeInfo.new_for_xml(FILE_MANAGER).interfaces[0], show_items, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.Notifications', Gio.BusNameOwnerFlags.NONE,
                 acquired, None, None)
Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.FileManager1', Gio.BusNameOwnerFlags.NONE,
                 file_manager_acquired, None, None)
GLib.MainLoop().run()
