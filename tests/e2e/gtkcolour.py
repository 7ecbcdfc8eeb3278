#!/usr/bin/python3
"""A GTK program that drags or takes a colour as GTK does (application/x-color: red, green,
blue and alpha as four 16-bit numbers), or drags a file as file managers do (text/uri-list),
for the end-to-end test of drags between programs.
  gtkcolour.py source X Y RRRR GGGG BBBB   a square at X,Y that drags that colour
  gtkcolour.py target X Y                  a square at X,Y that prints each colour dropped on it
  gtkcolour.py file X Y PATH               a square at X,Y that drags the file"""
import struct
import sys

import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, Gtk  # noqa: E402

mode, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
window = Gtk.Window(title=f"GTK colour {mode}")
window.set_default_size(160, 160)
window.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label=mode))
window.add(box)
targets = [Gtk.TargetEntry.new("application/x-color", 0, 0)]
if mode == "source":
    rgba = struct.pack("=4H", *(int(v, 16) for v in sys.argv[4:7]), 0xFFFF)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)
    box.connect("drag-data-get", lambda w, context, data, info, time:
                data.set(Gdk.Atom.intern("application/x-color", False), 16, rgba))
elif mode == "file":
    uri = Gio.File.new_for_path(sys.argv[4]).get_uri()
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
    box.connect("drag-data-get", lambda w, context, data, info, time: data.set_uris([uri]))
else:
    box.drag_dest_set(Gtk.DestDefaults.ALL, targets, Gdk.DragAction.COPY)

    def received(widget, context, x, y, data, info, time):
        raw = data.get_data()
        shown = " ".join(f"{v:04x}" for v in struct.unpack(f"={len(raw) // 2}H", raw)) if data.get_format() == 16 else raw.hex()
        print(f"{data.get_data_type().name()} format {data.get_format()}: {shown}", flush=True)
    box.connect("drag-data-received", received)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
