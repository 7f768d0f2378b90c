#!/usr/bin/python3
"""The application end to end, as a new user would use it.

Runs the real tessarine program on a display of its own Xvfb (fresh HOME and XDG folders) and
drives it through the accessibility bus, as assistive software would: it finds controls by their
role and visible name, presses them and types into them. A loopback guest (end_to_end_guest)
plays the computer. The scenario: connect to the guest through the connection sheet, insert a
real fixture disk, let the guest read and write sectors, type "ts disk show" on a channel, open a
/Z window, watch the log and the counters; then the Software Library, served by the companion
double installed for the run (find a release, install it, play it into TS1 and let the guest read
it, find words in its manuals, insert a disk set over the mounted disks); close the window, find the
recovery copy of the changed disk and the library's received disks, start again and see the recovery
notice. A picture of the screen is written after each step.

Waits are generous (the machine may be loaded) and nothing is asserted about time.
"""

import argparse
import ctypes
import ctypes.util
import hashlib
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DEADLINE = 90.0  # seconds for anything to appear on a loaded machine
# A checkable push button is a "check box" to assistive software.
BUTTONS = ("push button", "check box", "toggle button", "radio button")


class Failure(Exception):
    pass


# --- Pictures of the screen ----------------------------------------------------------------------

def xwd_to_png(xwd_path, png_path):
    """Converts Xvfb's frame buffer file (XWD, 24/32-bit TrueColor) to a PNG."""
    with open(xwd_path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, ncolors = header[11], header[12], header[19]
    byte_order = header[7]
    red_mask, green_mask, blue_mask = header[14], header[15], header[16]
    if bits_per_pixel != 32:
        raise Failure("unexpected frame buffer depth %d" % bits_per_pixel)
    offset = header_size + ncolors * 12
    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * 4]
        pixels = struct.unpack(("<" if byte_order == 0 else ">") + "%dI" % width, line)
        row = bytearray(b"\x00")
        for p in pixels:
            row += bytes(((p & red_mask) >> rs, (p & green_mask) >> gs, (p & blue_mask) >> bs))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    with open(png_path, "wb") as f:
        f.write(png)


class Screen:
    def __init__(self, fbdir, out):
        self.fbdir, self.out, self.count = fbdir, out, 0

    def shot(self, name):
        self.count += 1
        time.sleep(0.5)  # let the last repaint reach the frame buffer; pictures only, no assertion
        path = os.path.join(self.out, "%02d-%s.png" % (self.count, name))
        try:
            xwd_to_png(os.path.join(self.fbdir, "Xvfb_screen0"), path)
            print("screenshot", path, flush=True)
        except (OSError, Failure) as error:
            print("no screenshot %s: %s" % (name, error), flush=True)


# --- Window titles as the window system has them ------------------------------------------------

def window_titles():
    """The titles (_NET_WM_NAME, else WM_NAME) of the display's top-level windows, read from the X
    server itself: what a window manager's title bar and task list show."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                       ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the display to read window titles")
    try:
        names = [x11.XInternAtom(display, name, 0) for name in (b"_NET_WM_NAME", b"WM_NAME")]
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root),
                              ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if children:
            x11.XFree(children)
        titles = []
        for window in windows:
            for atom in names:
                kind, size = ctypes.c_ulong(), ctypes.c_int()
                items, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
                found = x11.XGetWindowProperty(display, window, atom, 0, 1024, 0, 0, ctypes.byref(kind),
                                               ctypes.byref(size), ctypes.byref(items), ctypes.byref(after),
                                               ctypes.byref(data)) == 0 and data.value and items.value
                if found:
                    titles.append(ctypes.string_at(data.value, items.value).decode("utf-8", "replace"))
                if data.value:
                    x11.XFree(data)
                if found:
                    break
        return titles
    finally:
        x11.XCloseDisplay(display)


def check_window_titles(expected):
    """The window system shows each window's own title: nothing appended to it (no " — Tessarine")."""
    titles = window_titles()
    if expected not in titles:
        raise Failure("no window titled \"%s\" among %s" % (expected, titles))
    suffixed = [title for title in titles if title.endswith(" \u2014 Tessarine")]
    if suffixed:
        raise Failure("window titles with the program's name appended: %s" % suffixed)


# --- The accessibility tree ----------------------------------------------------------------------

def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:  # a node that went away meanwhile
        return False


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is not None and showing(child):
            yield from walk(child, depth + 1)


def name_of(node):
    try:
        return node.get_name() or ""
    except Exception:
        return ""


def role_of(node):
    try:
        return node.get_role_name() or ""
    except Exception:
        return ""


def text_of(node):
    try:
        text = node.get_text_iface()
        if text is not None:
            return text.get_text(0, text.get_character_count())
    except Exception:
        pass
    return name_of(node)


def until(what, probe, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.25)
    raise Failure("gave up waiting for " + what)


class App:
    def __init__(self, process):
        self.process = process

    def root(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None:
                continue
            try:
                if app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def nodes(self):
        root = self.root()
        if root is None:
            return []
        root.clear_cache()
        return list(walk(root))

    def find(self, name=None, role=None, contains=None, within=None):
        if within is not None:
            within.clear_cache()
        roles = BUTTONS if role == "button" else (role,)
        for node in (list(walk(within)) if within is not None else self.nodes()):
            if role is not None and role_of(node) not in roles:
                continue
            if name is not None and name_of(node) != name:
                continue
            if contains is not None and contains not in text_of(node):
                continue
            return node
        return None

    def wait(self, what, **query):
        return until(what, lambda: self.find(**query))

    def dismiss_notices(self):
        """Answers an alert of the program ("Tessarine", one "OK"), as a user would, and logs it. (The
        program's companion folder is private to this run, so no other run's notice can appear.)"""
        for node in self.nodes():
            if role_of(node) not in ("alert", "dialog"):
                continue
            ok = self.find(name="OK", role="push button", within=node)
            if ok is not None:
                texts = [text_of(n) for n in walk(node) if role_of(n) == "label"]
                print("notice dismissed:", " ".join(t for t in texts if t), flush=True)
                press_node(ok)

    def press(self, name, role="button", within=None):
        self.dismiss_notices()
        node = until("%s \"%s\"" % (role, name), lambda: self.find(name=name, role=role, within=within))
        action = node.get_action_iface()
        names = [action.get_action_name(i) for i in range(action.get_n_actions())]
        for wanted in ("Press", "press", "Toggle", "toggle", "click"):
            if wanted in names:
                action.do_action(names.index(wanted))
                return node
        raise Failure("%s \"%s\" cannot be pressed (%s)" % (role, name, names))

    def labels(self):
        return [text_of(n) for n in self.nodes() if role_of(n) == "label"]

    def label(self, prefix):
        return until("a label starting \"%s\"" % prefix,
                     lambda: next((t for t in self.labels() if t.startswith(prefix)), None))

    def type_into(self, name, text):
        """Focuses the field and types the text as keystrokes, replacing what it held."""
        self.dismiss_notices()
        field = until("field \"%s\"" % name, lambda: self.find(name=name, role="text"))
        focus_by_click(field, name)
        Atspi.generate_keyboard_event(0xFF57, None, Atspi.KeySynthType.SYM)  # End
        for _ in range(len(text_of(field)) + 2):
            Atspi.generate_keyboard_event(0xFF08, None, Atspi.KeySynthType.SYM)  # BackSpace
        Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)
        until("\"%s\" in \"%s\"" % (text, name), lambda: text_of(field) == text, deadline=20)

    def key(self, keysym):
        Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)

    def menu(self, *path):
        """Chooses a menu bar command such as ("File", "Close Window"), as its shortcut would (the
        menu is not opened: a popup would take the focus from the window the command acts on)."""
        self.dismiss_notices()
        node = None
        for step in path:
            node = until("menu item \"%s\"" % step, lambda: self.find_any(step, "menu item", node))
        press_node(node)

    def find_any(self, name, role, within):
        # Menus are listed even when not shown: look without the showing filter.
        root = within if within is not None else self.root()
        stack = [root]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            if role_of(node) == role and name_of(node) == name:
                return node
            try:
                stack.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))
            except Exception:
                pass
        return None


# --- The guest -----------------------------------------------------------------------------------

class Guest:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().split()
        if len(first) != 2 or first[0] != "port":
            raise Failure("the guest did not start: %s" % first)
        self.port = int(first[1])

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().rstrip("\n")
        print("guest:", line, "->", answer, flush=True)
        if not answer.startswith("ok"):
            raise Failure("guest \"%s\": %s" % (line, answer))
        return answer[3:]

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=30)


# --- The scenario --------------------------------------------------------------------------------

def start_program(args, env):
    process = subprocess.Popen([args.tessarine], env=env)
    app = App(process)
    until("the main window", lambda: app.find(name="Tessarine for Yarrow Rozo", role="frame"))
    return app


def stop_program(app):
    if app.process.poll() is None:
        app.process.terminate()
        try:
            app.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            app.process.kill()


def stop_companion_double(folder, executable):
    """Ends the double the program started (it outlives the program, as the companion does): the
    process whose id it left beside its socket, when that process runs the double."""
    try:
        with open(os.path.join(folder, "companion-double.pid")) as f:
            pid = int(f.read().strip())
        if os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(executable):
            os.kill(pid, 15)
    except (OSError, ValueError):
        pass


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def scenario(args, env, screen, home):
    fixture = os.path.join(args.fixtures, "os9", "os9l2bbs_80ss_short.dsk")
    fixture_hash = sha256(fixture)
    guest = Guest(args.guest)
    app = start_program(args, env)
    try:
        # First window: the System presentation with the strip.
        app.label("0 of 4 disks inserted")
        check_window_titles("Tessarine for Yarrow Rozo")
        screen.shot("first-window-system")
        app.press("Full")
        app.label("Disconnected")
        screen.shot("full-presentation")

        # The connection sheet: network, the guest's endpoint, Connect.
        app.press("Connection…")
        app.press("Network")
        # OS-9 disks are whole images: the first choice, not the HDB-DOS mapping of a fresh profile.
        # (A combo box is known by the choice it shows.) Its list opens; Home and Return choose.
        choose_in_combo(app, "HDB-DOS separate disks", "Tessarine slots", [0xFF50],  # Home
                        lambda: screen.shot("disk-addressing-list"))
        app.type_into("IP Address", "127.0.0.1")
        app.type_into("Port", str(guest.port))
        screen.shot("connection-sheet-network")
        sheet_connect = until("the sheet's Connect", lambda: sheet_button(app, "Connect"))
        press_node(sheet_connect)
        guest.ask("accept")
        app.label("Network Connected")
        screen.shot("connection-sheet-connected")
        app.press("Done")
        app.label("Connected")

        # A real disk in TS0.
        insert_disk(app, fixture, screen)
        app.label("1 of 4 disks inserted")

        # The guest reads and writes sectors; the counters follow.
        for lsn in range(8):
            status = guest.ask("read 0 %d" % lsn).split()[0]
            if status != "0":
                raise Failure("reading sector %d gave status %s" % (lsn, status))
        if guest.ask("write 0 600 A5").split()[0] != "0":
            raise Failure("the write was refused")
        app.label("Read 8 · Written 1")
        screen.shot("after-reads-and-a-write")

        # The same drive in the System presentation: its bay opens its controls.
        app.press("System")
        app.press("Tessarine TS0")
        app.wait("the drive's controls", name="Done", role="push button")
        screen.shot("system-drive-controls")
        app.press("Done")
        app.press("Full")

        # A command typed on a channel.
        guest.ask("open 02")
        guest.ask("type 02 ts disk show")
        reply = guest.ask("expect 02 os9l2bbs_80ss_short.dsk")
        print("ts disk show ->", reply, flush=True)

        # A /Z window with text, on the Virtual Windows page.
        guest.ask("open 81")
        guest.ask("type 81 Hello from the guest's first window")
        app.press("Virtual Windows")
        app.wait("the /Z1 text", contains="Hello from the guest's first window")
        screen.shot("virtual-windows")

        # The activity log and the statistics on the Diagnostics page.
        app.press("Diagnostics")
        app.wait("the activity log", contains="OP_SERINIT(ch=129)")
        screen.shot("diagnostics")

        # The Software Library, served by the companion double.
        library_road(app, guest, screen, env)

        # Closing the window closes the session: a recovery copy of the changed disk is kept.
        guest.ask("close")
        # The user works in the main window, then closes it from the File menu.
        app.menu("File", "Close Window")
        until("the program to end after its window closed", lambda: app.process.poll() is not None)
    except Failure:
        screen.shot("failure")
        raise
    finally:
        stop_program(app)
        guest.stop()

    recovery = os.path.join(home, "XDG_DATA_HOME", "com.quenbury.yarrowplus.tessarine", "Recovery")
    copies = [os.path.join(folder, name) for folder, _, names in os.walk(recovery) for name in names
              if name.endswith(".dsk")]
    print("recovery copies:", copies, flush=True)
    if not copies:
        raise Failure("no recovery copy under " + recovery)
    with open(copies[0], "rb") as f:
        copy = f.read()
    if copy[600 * 256:601 * 256] != b"\xa5" * 256:
        raise Failure("the recovery copy does not hold the guest's write")
    if sha256(fixture) != fixture_hash:
        raise Failure("the fixture disk was changed")
    check_received_disks(os.path.join(home, "XDG_DATA_HOME", "Tessarine for Yarrow Rozo", "ReceivedDisks"))

    # Starting again shows the recovery notice.
    app = start_program(args, env)
    try:
        app.wait("the recovery notice", role="push button", name="Show Recovery")
        screen.shot("recovery-notice")
        app.menu("Tessarine", "Quit Tessarine")
        until("the program to quit", lambda: app.process.poll() is not None)
    except Failure:
        screen.shot("failure")
        raise
    finally:
        stop_program(app)


def library_road(app, guest, screen, env):
    """Opens the Software Library from the drives panel (the program starts the companion double with
    --companion-service), finds a release, installs it, plays it into TS1 where the guest reads it,
    reads its manuals, inserts the project-owned disk set over the mounted disks, and closes the
    window."""
    app.press("Virtual Disks")
    app.press("Software Library…")
    window = until("the library window", lambda: library_window(app))
    app.wait("the catalog's first title", contains="Moonlit Maze", within=window)
    check_window_titles("Software Library \u2014 Disk Images")
    screen.shot("library-open")

    app.type_into("Search software", "harbor")
    card = app.wait("the searched title", name="Harbor Lights, Disk", role="push button", within=window)
    screen.shot("library-search")

    # The release, its copy going to TS1 (the drive picker is a combo box known by the drive it shows).
    press_node(card)
    app.wait("the release detail", name="Harbor Lights", role="label", within=window)
    choose_in_combo(app, "TS0", "TS1", [0xFF50, 0xFF54], within=window)  # Home, Down
    screen.shot("library-release-for-ts1")

    # Installing shows its progress; then the release plays into TS1.
    app.press("Install Only", within=window)
    app.wait("the download's progress", contains="Downloading", within=window)
    screen.shot("library-installing")
    app.press("Insert Disk…", within=window)
    app.wait("the inserted disk", contains="The disk is inserted", within=window)
    screen.shot("library-played-into-ts1")
    exports = os.path.join(env["XDG_DATA_HOME"], "Tessarine Companion Double", "Exports")
    exported = [os.path.join(folder, name) for folder, _, names in os.walk(exports) for name in names]
    if len(exported) != 1:
        raise Failure("expected one exported copy, found %s" % exported)
    with open(exported[0], "rb") as f:
        first = f.read(256)
    status, *sector = guest.ask("sector 1 0").split()
    if status != "0" or bytes.fromhex("".join(sector)) != first:
        raise Failure("TS1's first sector is not the exported disk's")

    # The manuals: a word found in the PDF one, then in the text one (where the found word is
    # selected, and a word that is not there says so).
    app.press("Harbor Lights manual (PDF)", within=window)
    app.type_into("Find in manual", "foghorn")
    app.press("Find Next")
    screen.shot("library-manual-pdf-find")
    close_manual(app, "Find in manual")
    app.press("Harbor Lights manual (text)", within=window)
    reader = app.wait("the text manual", contains="sounds the foghorn", role="text")
    app.press("Find")
    app.type_into("Find in text", "foghorn")
    until("the found word selected", lambda: selected_text(reader) == "foghorn")
    screen.shot("library-manual-text-find")
    app.type_into("Find in text", "zeppelin")
    app.label("Not found")
    close_manual(app, "Readme and instructions")

    # The project-owned disk set over the mounted disks (the fixture in TS0, the release in TS1):
    # the program asks before replacing them and keeps them as recovery copies.
    app.type_into("Search software", "maze")
    press_node(app.wait("the disk set's title", name="Moonlit Maze, Disk", role="push button", within=window))
    app.press("Download & Insert Disk Set…", within=window)
    app.wait("the question before replacing", name="Replace and Insert", role="push button")
    screen.shot("library-disk-set-confirm")
    app.press("Replace and Insert")
    app.wait("the inserted disk set", contains="Disk set inserted in TS0–TS1", within=window)
    screen.shot("library-disk-set-inserted")
    status, *sector = guest.ask("sector 0 0").split()
    if status != "0" or not bytes.fromhex("".join(sector)).startswith(b"TESSARINE LIBRARY DISK MAZE1.DSK"):
        raise Failure("TS0 does not hold the disk set's first disk")

    # Closing the library window (Close Window acts on the window the last click went to).
    focus_by_click(app.find(name="Search software", role="text", within=window), "the library's search")
    app.menu("File", "Close Window")
    until("the library window to close", lambda: library_window(app) is None)
    screen.shot("library-closed")


def close_manual(app, field):
    """Presses Done (the find bar's, then the sheet's) until the manual sheet is gone."""
    def closed():
        if app.find(name=field, role="text") is None:
            return True
        done = app.find(name="Done", role="push button")
        if done is not None:
            press_node(done)
            time.sleep(0.5)  # let the press land before looking again; no assertion on time
        return False

    until("the manual to close", closed)


def selected_text(node):
    try:
        text = node.get_text_iface()
        if text.get_n_selections() < 1:
            return ""
        selection = text.get_selection(0)
        return text.get_text(selection.start_offset, selection.end_offset)
    except Exception:
        return ""


def library_window(app):
    root = app.root()
    if root is None:
        return None
    root.clear_cache()
    for i in range(root.get_child_count()):
        node = root.get_child_at_index(i)
        if node is not None and app.find(name="Search software", role="text", within=node) is not None:
            return node
    return None


def check_received_disks(root):
    """The library's copies are where the README says: one folder per insertion under ReceivedDisks,
    the single disk in its folder, the disk set in TS0 and TS1 folders, and the disks the set replaced
    as recovery copies beside them (the fixture with the guest's write, the release's disk)."""
    found = sorted(os.path.relpath(os.path.join(folder, name), root)
                   for folder, _, names in os.walk(root) for name in names)
    print("received disks:", found, flush=True)
    shapes = sorted(path.split(os.sep, 1)[1] for path in found)
    expected = sorted(["HARBOR.DSK", "TS0/MAZE1.DSK", "TS1/MAZE2.DSK", "TS0/Recovery/Previous Disk.dsk",
                       "TS1/Recovery/Previous Disk.dsk"])
    if shapes != expected:
        raise Failure("the received disks are %s, not %s" % (shapes, expected))

    def contents(shape):
        with open(os.path.join(root, next(path for path in found if path.endswith(shape))), "rb") as f:
            return f.read()

    if contents(os.path.join("TS0", "Recovery", "Previous Disk.dsk"))[600 * 256:601 * 256] != b"\xa5" * 256:
        raise Failure("the recovery copy of TS0 does not hold the guest's write")
    if contents(os.path.join("TS1", "Recovery", "Previous Disk.dsk")) != contents("HARBOR.DSK"):
        raise Failure("the recovery copy of TS1 is not the release's disk")


def choose_in_combo(app, shown, wanted, keys, while_open=None, within=None):
    """Chooses `wanted` in the combo box that shows `shown` (a combo box is known by the choice it
    shows): its list opens, the keys move to the choice and Return takes it. Keys that reach the list
    before it has the keyboard are lost, so the choice is tried again until the box shows it."""
    combo = app.wait("the combo box showing \"%s\"" % shown, name=shown, role="combo box", within=within)

    def chosen():
        if name_of(combo) == wanted:
            return True
        if app.find(name=wanted, role="list item") is None:
            combo.get_action_iface().do_action(0)
            app.wait("the list holding \"%s\"" % wanted, name=wanted, role="list item")
        if while_open is not None:
            while_open()
        time.sleep(0.5)  # let the list take the keyboard; a lost key is tried again anyway
        for key in keys + [0xFF0D]:  # then Return
            app.key(key)
        try:
            return until("\"%s\" chosen" % wanted, lambda: name_of(combo) == wanted, deadline=5)
        except Failure:
            return False

    until("\"%s\" in the combo box" % wanted, chosen)


def sheet_button(app, name):
    """The button of the connection sheet's link card (the bar has a "Connect" of its own)."""
    for node in app.nodes():
        if role_of(node) == "dialog":
            found = app.find(name=name, role="push button", within=node)
            if found is not None:
                return found
    return None


def focus_by_click(field, what):
    """Clicks into the field until it has the keyboard focus (a real click also makes its window the
    active one, which no window manager does here)."""

    def focused():
        if field.get_state_set().contains(Atspi.StateType.FOCUSED):
            return True
        click(field)
        time.sleep(1)  # let the click arrive before looking again; no assertion on time
        return field.get_state_set().contains(Atspi.StateType.FOCUSED)

    until("focus in " + what, focused)


def click(node):
    """Clicks the middle of the control with the mouse."""
    box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b1c")


def press_node(node):
    action = node.get_action_iface()
    names = [action.get_action_name(i) for i in range(action.get_n_actions())]
    for wanted in ("Press", "press", "click"):
        if wanted in names:
            action.do_action(names.index(wanted))
            return
    raise Failure("\"%s\" cannot be pressed (%s)" % (name_of(node), names))


def insert_disk(app, fixture, screen):
    """Inserts the disk into TS0 through the drives panel's "Insert…" and the file chooser."""
    insert = app.wait("the drives panel's Insert…", name="Insert disk in Tessarine drive 0", role="push button")
    press_node(insert)
    chooser = until("the file chooser", lambda: next(
        (n for n in app.nodes() if role_of(n) in ("dialog", "file chooser") and find_field(app, n)), None))
    field = find_field(app, chooser)
    # The path is put into the name field as a whole (typing it lets the chooser's completion popup
    # take keys), then "Open".
    field.get_editable_text_iface().set_text_contents(fixture)
    until("the path in the file name", lambda: text_of(field) == fixture, deadline=20)
    screen.shot("insert-file-chooser")
    press_node(until("the chooser's Open", lambda: app.find(name="Open", role="push button", within=chooser)))
    app.label(os.path.basename(fixture))


def find_field(app, dialog):
    """The file name field of a file chooser."""
    for node in walk(dialog):
        if role_of(node) == "text" and node.get_state_set().contains(Atspi.StateType.EDITABLE):
            return node
    return None


class VirtualDisplay:
    """An Xvfb of our own, on a display of the range :50-:79, away from the displays people start
    by hand (:0, :1, :99). Xvfb's own lock file decides whether a number is free, so parallel runs
    never share one; the display counts as up only once its socket accepts a connection, and a
    number whose Xvfb does not come up is passed over for the next. It keeps its frame buffer in
    a file for the pictures."""

    DISPLAYS = range(50, 80)

    def __init__(self, xvfb, fbdir):
        self.process = None
        for display in self.DISPLAYS:
            number = self._start(xvfb, fbdir, display)
            if number is not None and self._accepts_connections(number):
                self.name = ":" + number
                return
            self.stop()
        raise Failure("Xvfb did not start")

    def _start(self, xvfb, fbdir, display):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            [xvfb, ":%d" % display, "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
             "-fbdir", fbdir, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        end = time.monotonic() + DEADLINE
        while not number.endswith(b"\n") and time.monotonic() < end:
            ready, _, _ = select.select([read_end], [], [], 1.0)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        number = number.strip().decode(errors="replace")
        return number if number.isdigit() else None

    def _accepts_connections(self, number):
        path = "/tmp/.X11-unix/X" + number
        end = time.monotonic() + 10
        while time.monotonic() < end and self.process.poll() is None:
            probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                probe.connect(path)
                return True
            except OSError:
                time.sleep(0.1)
            finally:
                probe.close()
        return False

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tessarine", required=True)
    parser.add_argument("--guest", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--xvfb", default="/usr/bin/Xvfb")
    parser.add_argument("--dbus-run-session", default="/usr/bin/dbus-run-session")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--build-dir", required=True)  # where the companion double is installed from
    parser.add_argument("--inner-fbdir")  # set when running inside the display's own session bus
    args = parser.parse_args()
    args.out = os.environ.get("TESSARINE_SCREENSHOT_DIR") or args.out
    os.makedirs(args.out, exist_ok=True)
    if not args.inner_fbdir:  # the pictures of an earlier run would mix with this run's
        for name in os.listdir(args.out):
            if name.endswith(".png"):
                os.remove(os.path.join(args.out, name))
    if args.inner_fbdir:
        return run_scenario(args)

    # The display first, then a session bus that knows it (the accessibility bus and its key
    # synthesis start from that bus), then the scenario inside that bus.
    fbdir = tempfile.mkdtemp(prefix="tessarine-e2e-fb-")
    display = None
    try:
        display = VirtualDisplay(args.xvfb, fbdir)
        env = dict(os.environ, DISPLAY=display.name)
        env.pop("XAUTHORITY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return subprocess.call([args.dbus_run_session, "--", sys.executable, "-W", "ignore",
                                os.path.abspath(__file__)] + sys.argv[1:] + ["--inner-fbdir", fbdir], env=env)
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        return 1
    finally:
        if display is not None:
            display.stop()
        shutil.rmtree(fbdir, ignore_errors=True)


def run_scenario(args):
    home = tempfile.mkdtemp(prefix="tessarine-e2e-")
    env = dict(os.environ)
    for name in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"):
        path = os.path.join(home, name)
        os.makedirs(path, mode=0o700)
        env[name] = path
    env.pop("TESSARINE_TEST_RUN", None)
    # The companion link's folder of its own: never the user's, nor another test run's.
    env["TESSARINE_COMPANION_FOLDER"] = os.path.join(home, "companion")
    env["QT_QPA_PLATFORM"] = "xcb"
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    # The companion double, installed as the README tells a user to, into a prefix of this run that
    # the run's XDG data folders list: the program finds it through its desktop entry there.
    prefix = os.path.join(home, "local")
    subprocess.run([args.cmake, "--install", args.build_dir, "--component", "companion-double", "--prefix",
                    prefix], check=True, stdout=subprocess.DEVNULL)
    env["XDG_DATA_DIRS"] = os.path.join(prefix, "share") + ":/usr/local/share:/usr/share"
    double = os.path.join(prefix, "libexec", "tessarine", "tessarine-companion-double")
    try:
        scenario(args, env, Screen(args.inner_fbdir, args.out), home)
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        return 1
    finally:
        stop_companion_double(env["TESSARINE_COMPANION_FOLDER"], double)
        shutil.rmtree(home, ignore_errors=True)
    print("passed; pictures in", args.out, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
