#!/usr/bin/env python3
"""Prints what the pointer shows now on $DISPLAY (its cursor's name and a digest of its
picture), so that a test can wait until a drag's target has answered: the dragging program
changes the cursor only when the answer comes."""
import ctypes
import sys
import zlib


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def main():
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    found = xfixes.XFixesGetCursorImage(display)
    if not found:
        sys.exit("the display has no XFIXES")
    image = found.contents
    # Each pixel is an unsigned long: compare the pictures, not serials that change for nothing.
    pixels = ctypes.string_at(image.pixels, ctypes.sizeof(ctypes.c_ulong) * image.width * image.height)
    name = (image.name or b"").decode("ascii", "replace") or "-"
    print(f"{name} {image.width}x{image.height}+{image.xhot}+{image.yhot} {zlib.crc32(pixels):08x}")
    x11.XFree(found)
    x11.XCloseDisplay(display)


main()
