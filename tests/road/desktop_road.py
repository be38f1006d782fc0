#!/usr/bin/python3
"""The application as a newcomer meets it on a stock desktop, by keys alone and by what a screen reader hears.

A real X server (Xvfb) with a window manager, a session bus of its own with the accessibility bus on it, a fresh home,
no file manager, keyring, notification or sound service. The built program is started as the user would start it;
xdotool sends the keys, AT-SPI says where the focus is after each main action. The disks and the card are ext4 images
loop-mounted under a mount root of the test's own (root only). Screenshots of each step go to the output folder.

Usage: desktop_road.py <vantel-studio binary> <output folder>
Exit 0 when the road holds, 1 when it does not, 77 when the host cannot run it (said why).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
APP_NAME = "Vantel Studio"


class RoadFailure(Exception):
    pass


def say(text):
    print(text, flush=True)


def need_programs():
    missing = [p for p in ("Xvfb", "xdotool", "openbox", "dbus-daemon", "xwd", "mkfs.ext4", "mount", "ffmpeg")
               if not shutil.which(p)]
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.access(launcher, os.X_OK):
        missing.append(launcher)
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        __import__("pyatspi")
    except (ImportError, ValueError):
        missing.append("python3-pyatspi")
    return missing


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60, **kw)


class LoopDisk:
    """An ext4 image of its own, mounted at mount_point with that label; filled first where nothing watches it."""

    def __init__(self, images, mount_point, label, megabytes, fill=None):
        self.mount_point = mount_point
        self.image = os.path.join(images, label + ".img")
        run(["truncate", "-s", f"{megabytes}M", self.image])
        run(["mkfs.ext4", "-q", "-F", "-L", label, self.image])
        if fill is not None:
            staging = os.path.join(images, label + ".fill")
            os.makedirs(staging)
            run(["mount", "-o", "loop", self.image, staging])
            try:
                fill(staging)
            finally:
                run(["umount", staging])
        self.mount()

    def mount(self):
        os.makedirs(self.mount_point, exist_ok=True)
        run(["mount", "-o", "loop", self.image, self.mount_point])
        self.mounted = True

    def forget_cache(self):
        """The card's pages dropped from memory, as a card larger than it: the next reads are the card's own."""
        for folder, _, names in os.walk(self.mount_point):
            for name in names:
                fd = os.open(os.path.join(folder, name), os.O_RDONLY)
                try:
                    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
                finally:
                    os.close(fd)

    def unmount(self):
        if not self.mounted:
            return
        if subprocess.run(["umount", self.mount_point], stderr=subprocess.DEVNULL).returncode != 0:
            subprocess.run(["umount", "-l", self.mount_point], stderr=subprocess.DEVNULL)
        self.mounted = False


def make_card(root, clips=2, photos=1, first=1, hour=10, padding_mb=0):
    """A Canon card's folder: MP4 clips with a sound track, a JPEG photo. With padding, each clip ends in a free box of
    that many megabytes of random bytes (a box every MP4 reader skips): a long copy of clips still read as clips."""
    folder = os.path.join(root, "DCIM", "100CANON")
    os.makedirs(folder)
    for n in range(first, first + clips):
        clip = os.path.join(folder, "MVI_%04d.MP4" % n)
        run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:d=2",
             "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
             "-c:a", "aac", "-shortest", "-movflags", "+faststart",
             "-metadata", "creation_time=2024-05-01T%02d:%02d:00Z" % (hour, n % 60), clip])
        if padding_mb:
            import struct
            with open(clip, "ab") as f:
                f.write(struct.pack(">I", 8 + padding_mb * 1048576) + b"free")
                for _ in range(padding_mb):
                    f.write(os.urandom(1048576))
    for n in range(1, photos + 1):
        run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=640x360", "-frames:v",
             "1", os.path.join(folder, "IMG_%04d.JPG" % (100 + n))])


class SlowReads:
    """The application's reads of one disk held to a pace, as a card in a slow reader: the block I/O throttle of a
    control group of the test's own (cgroup v1's blkio, else v2's io). Not there: `available` is false and the test
    makes its card large instead."""

    def __init__(self, name):
        self.group = None
        self.v1 = os.path.isfile("/sys/fs/cgroup/blkio/blkio.throttle.read_bps_device")
        base = "/sys/fs/cgroup/blkio" if self.v1 else "/sys/fs/cgroup"
        try:
            if not self.v1:
                with open(os.path.join(base, "cgroup.subtree_control"), "w") as f:
                    f.write("+io")
            group = os.path.join(base, name)
            os.mkdir(group)
            self.group = group
            if not os.path.exists(os.path.join(group, "blkio.throttle.read_bps_device" if self.v1 else "io.max")):
                self.close()
        except OSError:
            self.close()

    @property
    def available(self):
        return self.group is not None

    def join(self, pid):
        with open(os.path.join(self.group, "cgroup.procs"), "w") as f:
            f.write(str(pid))

    def limit(self, mount_point, bytes_per_second):
        device = subprocess.run(["findmnt", "-n", "-o", "MAJ:MIN", mount_point], stdout=subprocess.PIPE, text=True,
                                check=True, timeout=10).stdout.strip()
        name, line = (("blkio.throttle.read_bps_device", f"{device} {bytes_per_second}") if self.v1 else
                      ("io.max", f"{device} rbps={bytes_per_second}"))
        with open(os.path.join(self.group, name), "w") as f:
            f.write(line)

    def close(self):
        """The group taken away once nothing is in it."""
        if self.group is None:
            return
        try:
            with open(os.path.join(self.group, "cgroup.procs")) as f:
                pids = f.read().split()
            parent = os.path.dirname(self.group)
            for pid in pids:
                with open(os.path.join(parent, "cgroup.procs"), "w") as f:
                    f.write(pid)
            os.rmdir(self.group)
        except OSError:
            pass
        self.group = None


# The session bus of a stock desktop without its services: nothing is started on demand but what the test starts.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Desktop:
    """Xvfb, a window manager, a session bus with the accessibility bus, a fresh home: all the test's own."""

    def __init__(self, work):
        self.work = work
        self.procs = []
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("XDG_", "DBUS_", "QT_", "WAYLAND", "DISPLAY", "AT_SPI", "GNOME_", "SESSION"))}
        home = os.path.join(work, "home")
        os.makedirs(home)
        runtime = os.path.join(work, "run")
        os.makedirs(runtime, mode=0o700)
        self.env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_STATE_HOME=os.path.join(home, ".local/state"))
        self.env["LANG"] = self.env["LC_ALL"] = french_locale()
        self.env["LANGUAGE"] = "fr"

    def start(self):
        read_fd, write_fd = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x900x24", "-nolisten", "tcp",
                    "-noreset"], pass_fds=(write_fd,), log="xvfb")
        os.close(write_fd)
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        if not number.strip():
            raise RoadFailure("Xvfb gave no display")
        self.env["DISPLAY"] = ":" + number.decode().strip()
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")
        config = os.path.join(self.work, "session.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % socket)
        self.spawn(["dbus-daemon", "--nofork", "--config-file=" + config], log="dbus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + socket
        wait_for(lambda: os.path.exists(socket), 10, "the session bus did not start")
        self.spawn(["openbox"], log="openbox")
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], log="atspi")
        # The screen reader's side reads the same display and bus.
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"):
            os.environ[key] = self.env[key]
        wait_for(lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
                 10, "the X server does not answer")
        wait_for(lambda: bus_has(self.env, "org.a11y.Bus"), 15, "the accessibility bus did not start")

    def spawn(self, args, log, env=None, pass_fds=()):
        out = open(os.path.join(self.work, log + ".log"), "wb")
        p = subprocess.Popen(args, env=env or self.env, stdout=out, stderr=subprocess.STDOUT, pass_fds=pass_fds,
                             start_new_session=True)
        self.procs.append(p)
        return p

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def bus_has(env, name):
    r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                       env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
    return b"true" in r.stdout


def french_locale():
    names = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True).stdout.split()
    for n in names:
        if n.lower().replace("-", "") in ("fr_fr.utf8",):
            return n
    return "C.UTF-8"


def wait_for(check, seconds, failure):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.2)
    raise RoadFailure(failure)


def xwd_to_png(xwd, png):
    """The screen dump (the X server's ZPixmap of a true-colour screen) as a PNG, without any image program."""
    import struct
    import zlib
    header = struct.unpack(">25I", xwd[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, line_bytes, ncolors = header[7], header[11], header[12], header[19]
    size = bits_per_pixel // 8
    # Blue first (the least significant byte), 3 or 4 bytes a pixel, each line padded to line_bytes.
    if byte_order != 0 or size not in (3, 4) or line_bytes < width * size:
        return False
    data = xwd[header_size + ncolors * 12:]
    rows = bytearray()
    for y in range(height):
        line = data[y * line_bytes:y * line_bytes + width * size]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::size], line[1::size], line[0::size]
        rows += b"\0" + rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))
    return True


class Focus:
    def __init__(self, role, name, window_role, window_name, states):
        self.role, self.name, self.window_role, self.window_name, self.states = (role, name, window_role,
                                                                                 window_name, states)

    def __str__(self):
        return f"{self.role} « {self.name} » in {self.window_role} « {self.window_name} »"


class Reader:
    """What a screen reader hears of the application: the focused accessible and the window it is in."""

    def __init__(self, pid):
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.pid = pid
        self.last = None
        # Popup menus are no children of the application's tree: a screen reader hears them by the focus events.
        pyatspi.Registry.registerEventListener(self._on_focus, "object:state-changed:focused")

    def _on_focus(self, event):
        try:
            if event.detail1 == 1 and event.source is not None and event.source.get_process_id() == self.pid:
                self.last = event.source
        except Exception:
            pass

    def pump(self):
        deadline = time.time() + 0.15
        while time.time() < deadline:
            while self.context.iteration(False):
                pass
            time.sleep(0.01)

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == self.pid:
                    return a
            except Exception:
                continue
        return None

    def windows(self):
        app = self.application()
        if app is None:
            return []
        return [w for w in (app.getChildAtIndex(i) for i in range(app.childCount)) if w is not None]

    def focus(self):
        S = self.pyatspi
        self.pump()
        if self.last is not None:
            try:
                states = self.last.getState()
                if (states.contains(S.STATE_FOCUSED) and states.contains(S.STATE_SHOWING) and
                        self._has_keyboard(self.last)):
                    return self._describe(self.last, states)
            except Exception:
                self.last = None
        for window in self.windows():
            try:
                if not window.getState().contains(S.STATE_SHOWING):
                    continue
            except Exception:
                continue
            found = self._focused_under(window, 0)
            if found is not None:
                return found
        return None

    def _focused_under(self, node, depth):
        S = self.pyatspi
        try:
            states = node.getState()
            if depth and not states.contains(S.STATE_SHOWING):
                return None
            if depth and states.contains(S.STATE_FOCUSED) and self._has_keyboard(node):
                return self._describe(node, states)
            children = [node.getChildAtIndex(i) for i in range(min(node.childCount, 400))]
        except Exception:
            return None
        for c in children:
            if c is not None:
                found = self._focused_under(c, depth + 1)
                if found is not None:
                    return found
        return None

    def _has_keyboard(self, node):
        """A list's item is said focused while it is the list's current one, the keyboard elsewhere or not: it has
        the keyboard only while its list has it too."""
        S = self.pyatspi
        try:
            if node.getRole() not in (S.ROLE_LIST_ITEM, S.ROLE_TABLE_CELL):
                return True
            parent = node.parent
            return parent is None or parent.getState().contains(S.STATE_FOCUSED)
        except Exception:
            return True

    def _describe(self, node, states):
        S = self.pyatspi
        window = node
        while window is not None and window.getRole() not in (S.ROLE_FRAME, S.ROLE_DIALOG, S.ROLE_WINDOW,
                                                               S.ROLE_ALERT, S.ROLE_FILE_CHOOSER):
            parent = window.parent
            if parent is None or parent.getRole() == S.ROLE_APPLICATION:
                break
            window = parent
        names = [S.stateToString(s) for s in states.getStates()]
        # A list that manages its items: a screen reader says the item it is on.
        if node.getRole() == S.ROLE_LIST and states.contains(S.STATE_MANAGES_DESCENDANTS):
            try:
                for i in range(min(node.childCount, 400)):
                    item = node.getChildAtIndex(i)
                    if item is not None and item.getState().contains(S.STATE_FOCUSED):
                        node, names = item, [S.stateToString(s) for s in item.getState().getStates()]
                        break
            except Exception:
                pass
        return Focus(node.getRoleName(), node.name or "", window.getRoleName() if window else "",
                     (window.name or "") if window else "", names)

    def top_levels(self):
        """Each shown window of the application: (role, name)."""
        out = []
        for w in self.windows():
            try:
                if w.getState().contains(self.pyatspi.STATE_SHOWING):
                    out.append((w.getRoleName(), w.name or ""))
            except Exception:
                pass
        return out

    def find(self, role, name, under=None):
        """The first shown accessible of that role and name."""
        S = self.pyatspi
        stack = [under] if under is not None else list(self.windows())
        while stack:
            node = stack.pop(0)
            try:
                if node.getRoleName() == role and (node.name or "") == name:
                    return node
                if node.getState().contains(S.STATE_SHOWING) or node.getRole() == S.ROLE_APPLICATION:
                    stack.extend(c for c in (node.getChildAtIndex(i) for i in range(min(node.childCount, 400)))
                                 if c is not None)
            except Exception:
                continue
        return None

    def texts(self, under=None):
        """Every shown name and text under a node (or the whole application), for the failure messages."""
        S = self.pyatspi
        out = []
        stack = [under] if under is not None else list(self.windows())
        while stack:
            node = stack.pop(0)
            try:
                if not node.getState().contains(S.STATE_SHOWING):
                    continue
                if node.name:
                    out.append(node.name)
                stack.extend(c for c in (node.getChildAtIndex(i) for i in range(min(node.childCount, 400)))
                             if c is not None)
            except Exception:
                continue
        return out


    def dump(self, path):
        """The shown tree, one accessible a line with its role, name and states (written beside the screenshots)."""
        S = self.pyatspi
        lines = []

        def walk(node, depth):
            try:
                states = node.getState()
                if depth and not states.contains(S.STATE_SHOWING):
                    return
                marks = [S.stateToString(s) for s in states.getStates()
                         if s in (S.STATE_FOCUSED, S.STATE_CHECKED, S.STATE_SELECTED, S.STATE_ACTIVE)]
                lines.append("  " * depth + f"{node.getRoleName()} « {node.name or ''} » {' '.join(marks)}")
                children = [node.getChildAtIndex(i) for i in range(min(node.childCount, 400))]
            except Exception:
                return
            for c in children:
                if c is not None:
                    walk(c, depth + 1)

        for w in self.windows():
            walk(w, 0)
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")


class Road:
    def __init__(self, desktop, binary, shots):
        self.desktop = desktop
        self.binary = binary
        self.shots = shots
        self.keys = 0
        self.table = []
        self.app = None
        self.reader = None
        self.failures = []
        self.slow = None
        self.times = []

    def start(self, mount_root, log="vantel-studio"):
        env = dict(self.desktop.env)
        env["VANTEL_MOUNT_ROOTS"] = mount_root
        # What an assistive technology on the desktop asks of Qt applications.
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_ACCESSIBILITY"] = "1"
        self.app = self.desktop.spawn([self.binary], log=log, env=env)
        if self.slow is not None and self.slow.available:
            self.slow.join(self.app.pid)
        self.reader = Reader(self.app.pid)
        wait_for(lambda: self.reader.application() is not None and self.reader.top_levels(), 60,
                 "the application never showed a window to the accessibility bus")

    def alive(self):
        if self.app.poll() is not None:
            raise RoadFailure(f"the application stopped (exit {self.app.returncode})")

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.desktop.env, check=True, timeout=30)

    def press(self, *keys):
        """Each key as X11 delivers it, counted; then a moment for the window to answer."""
        for k in keys:
            self.alive()
            self.keys += 1
            self.xdotool("key", "--clearmodifiers", k)
            time.sleep(0.25)

    def type(self, text):
        self.alive()
        self.keys += 1
        self.xdotool("type", "--delay", "40", text)
        time.sleep(0.3)

    def focus(self):
        self.alive()
        return self.reader.focus()

    def wait_focus(self, check, seconds=15):
        deadline = time.time() + seconds
        f = None
        while time.time() < deadline:
            f = self.focus()
            if f is not None and check(f):
                return f
            time.sleep(0.2)
        return f

    def tab_to(self, role, name, most=60, key="Tab", prefix=False, accept=None):
        """Tab (or that key) until the focus is on that role and name (or a name that begins so, or one `accept`
        takes)."""
        seen = []
        for _ in range(most):
            f = self.focus()
            if f is not None and ((f.role == role and (f.name.startswith(name) if prefix else f.name == name)) or
                                  (accept is not None and accept(f))):
                return f
            if str(f) not in seen:
                seen.append(str(f))
            self.press(key)
        raise RoadFailure(f"{key} never reaches {role} « {name} »; it went by: " + " | ".join(seen))

    def shoot(self, name, whole=False):
        """The active window as drawn (a dump of the root misses the windows mapped over the main one here), or the
        whole screen."""
        window = "" if whole else subprocess.run(["xdotool", "getactivewindow"], env=self.desktop.env,
                                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                                 timeout=30).stdout.strip()
        for target in ([["-id", window]] if window else []) + [["-root"]]:
            dump = subprocess.run(["xwd", "-silent"] + target, env=self.desktop.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=30).stdout
            if len(dump) > 100 and xwd_to_png(dump, os.path.join(self.shots, name + ".png")):
                return
        say(f"(no screenshot for {name})")

    def expect(self, screen, action, role, name, window=None, seconds=15, states=(), prefix=False):
        """After the action, the focus is on that role and name (in that window, with those states): noted."""
        def fits(f):
            return (f.role == role and (f.name.startswith(name) if prefix else f.name == name) and
                    (window is None or (f.window_role, f.window_name) == window) and all(s in f.states for s in states))
        f = self.wait_focus(fits, seconds)
        self.table.append((screen, action, f))
        ok = f is not None and fits(f)
        say(f"[{screen}] {action} → {f}" + ("" if ok else "  ✗"))
        if not ok:
            want = f"{role} « {name} »" + (f" in {window[0]} « {window[1]} »" if window else "")
            self.failures.append(f"{screen}, {action}: the focus is on {f}, not on {want}")
            return False
        return True


# The first start's sheet, heard as the welcome it is.
WELCOME = ("dialog", "Bienvenue dans " + APP_NAME)


def welcome(road):
    """The first start's steps: the welcome, how one works, the guided visit to its end."""
    road.shoot("01-bienvenue")
    road.expect("Bienvenue", "au premier démarrage", "push button", "Suivant", WELCOME)
    road.press("Return")
    road.expect("Bienvenue", "Suivant", "push button", "Commencer la visite", WELCOME)
    road.tab_to("check box", "Je travaille seul", key="shift+Tab")
    road.press("space")
    # A choice of one: said with its state.
    road.expect("Bienvenue", "Espace sur « Je travaille seul »", "check box", "Je travaille seul", WELCOME,
                states=("checked",))
    road.shoot("02-comment-travailles-tu")
    road.tab_to("push button", "Commencer la visite")
    for other in ("Je travaille en équipe", "Je filme des événements"):
        tile = road.reader.find("check box", other)
        if tile is None or tile.getState().contains(road.reader.pyatspi.STATE_CHECKED):
            road.failures.append(f"Bienvenue: « {other} » is not an unchecked choice beside the chosen one")
    road.press("Return")
    road.expect("Visite guidée", "Commencer la visite", "push button", "Suivant", ("dialog", "Visite guidée"))
    for _ in range(12):
        f = road.focus()
        if f is None or f.name != "Suivant":
            break
        road.press("Return")
    road.expect("Visite guidée", "Suivant jusqu'à la dernière étape", "push button", "C'est parti",
                ("dialog", "Visite guidée"))
    road.shoot("03-visite-fin")
    road.press("Return")
    road.expect("Importer", "C'est parti", "push button", "Choisir un dossier à importer…", ("frame", APP_NAME))


MAIN = ("frame", APP_NAME)


def roles(road):
    """The two disks given their roles from the sidebar: the group unfolded by Space, each disk's menu by Menu."""
    road.card_start = road.keys
    road.tab_to("push button", "Autres disques (2)")
    before = road.keys
    road.press("space")
    for disk, role in (("TRAVAIL", "Disque de travail"), ("SAUVEGARDE", "Disque de sauvegarde")):
        road.tab_to("push button", disk + ",", prefix=True)
        road.press("Menu")
        road.expect("Disques", f"Menu sur {disk}", "menu item", "Disque de travail", ("popup menu", "Disque " + disk))
        if role != "Disque de travail":
            road.press("Down")
            road.expect("Disques", "Bas", "menu item", role, ("popup menu", "Disque " + disk))
        road.press("Return")
        road.expect("Disques", f"« {role} » choisi", "push button", disk + ",", MAIN, prefix=True)
    road.role_keys = road.keys - before
    road.shoot("04-roles")


def card_in(road):
    """The card goes in, its files written before it is seen (as a card taken out of a camera)."""
    road.cards.append(LoopDisk(road.images, os.path.join(road.mount_root, "EOS_R5"), "EOS_R5", 32, fill=make_card))
    wait_for(lambda: road.reader.find("label", "EOS_R5"), 60, "the card is not shown")


def shown(road, text, prefix=False):
    return any(t.startswith(text) if prefix else t == text for t in road.reader.texts())


def card_road(road):
    """The project chosen, the import started by « Importer », its verdict, its report where nothing opens a folder."""
    road.tab_to("text", "Projet")
    road.expect("Importer", "Tab jusqu'au projet", "text", "Projet", MAIN)
    road.type("forel")
    road.press("Down")
    road.expect("Importer", "« forel » tapé, Bas", "push button", "P-Forel", MAIN, prefix=True)
    road.press("Return")
    road.expect("Importer", "Entrée sur P-Forel", "push button", "Changer de projet", MAIN)
    road.shoot("05-carte")
    road.tab_to("push button", "Importer", key="Tab")
    road.press("space")
    road.expect("Importer", "Espace sur « Importer », jusqu'au verdict", "push button",
                "Afficher le rapport dans le gestionnaire de fichiers", MAIN, seconds=120)
    wait_for(lambda: shown(road, "Formatable · 2 copies vérifiées"), 30, "no verdict on formatting the card")
    road.shoot("06-verdict")
    road.press("space")
    road.expect("Importer", "Espace sur le rapport, rien pour ouvrir un dossier", "push button", "OK",
                ("alert", APP_NAME))
    if not shown(road, "Impossible d'ouvrir « ", prefix=True):
        road.failures.append("the report's failure is not said: " + " | ".join(road.reader.texts()))
    road.shoot("07-rapport-sans-gestionnaire")
    road.press("Return")
    road.expect("Importer", "Entrée sur « OK »", "push button", "Afficher le rapport dans le gestionnaire de fichiers",
                MAIN)
    road.card_keys = road.keys - road.card_start
    # No more than the road took when last counted (54; 12 for the roles): a focus lost costs keys to find it again.
    if road.card_keys > 54 or road.role_keys > 12:
        road.failures.append(f"the card road took {road.card_keys} keys (at most 54), the roles {road.role_keys} "
                             "(at most 12)")


SILENT = "Aucune sortie audio : le clip est lu sans le son."


def search_and_play(road):
    """A search typed, a clip opened from its results by Return, played and left by Escape; the field's menu."""
    road.press("ctrl+2")
    road.expect("Rechercher", "Ctrl+2", "text", "Rechercher", MAIN)
    road.type("MVI_0001")
    # The results take the keyboard on their current tile, or on the list until an arrow makes one current.
    f = road.tab_to("list", "Résultats", accept=lambda f: f.role == "list item")
    if f.role == "list":
        road.press("Right")
    road.expect("Rechercher", "« MVI_0001 » tapé, Tab jusqu'aux résultats, Droite", "list item", "MVI_0001.MP4", MAIN)
    road.shoot("08-recherche")
    road.press("Return")
    road.expect("Rechercher", "Entrée sur le clip", "dialog", "MVI_0001.MP4", ("dialog", "MVI_0001.MP4"))
    # No sound server here: the clip plays without sound, and says so.
    wait_for(lambda: shown(road, SILENT), 20, "the silent playback is not said: " + " | ".join(road.reader.texts()))
    road.shoot("09-lecture")
    road.press("space")
    road.expect("Rechercher", "Espace (lecture, pause)", "dialog", "MVI_0001.MP4", ("dialog", "MVI_0001.MP4"))
    road.press("Escape")
    road.expect("Rechercher", "Échap", "list item", "MVI_0001.MP4", MAIN)
    road.tab_to("text", "Rechercher", key="shift+Tab")
    # The field's own menu opens on no entry: Down takes its first, a moment after, as a user waits to see it open
    # (a menu with no entry on is not yet among the windows a screen reader lists).
    road.press("Menu")
    time.sleep(1.5)
    road.press("Down")
    road.expect("Rechercher", "Menu dans le champ, Bas", "menu item", "", ("popup menu", "Édition du texte"),
                prefix=True)
    road.shoot("10-menu-du-champ")
    road.press("Escape")
    road.expect("Rechercher", "Échap", "text", "Rechercher", MAIN)


def help_window(road):
    road.press("F1")
    road.expect("Aide", "F1", "text", "Chercher dans l'aide", ("frame", "Aide de " + APP_NAME))
    road.shoot("11-aide")
    road.press("Escape")
    road.expect("Aide", "Échap", "text", "Rechercher", MAIN)
    if ("frame", "Aide de " + APP_NAME) in road.reader.top_levels():
        road.failures.append("Escape left the help window open")


def settings_window(road):
    road.press("ctrl+comma")
    f = road.wait_focus(lambda f: f.window_name == "Réglages", 15)
    road.table.append(("Réglages", "Ctrl+,", f))
    say(f"[Réglages] Ctrl+, → {f}")
    if f is None or f.window_name != "Réglages" or f.window_role not in ("frame", "dialog", "window"):
        road.failures.append(f"Réglages, Ctrl+,: the focus is on {f}, not in the settings window")
    road.shoot("12-reglages")
    road.press("Escape")
    road.expect("Réglages", "Échap", "text", "Rechercher", MAIN)


def shoot_wizard(road):
    """The shoot's wizard by keys: each step's choice by Space, « Suivant » by Return, the focus on the next step's
    first control; left half-way for another screen (nothing is started)."""
    road.press("ctrl+4")
    road.expect("Tournage", "Ctrl+4 (étape 1)", "check box", "Un seul (cet ordinateur)", MAIN, states=("checked",))
    road.shoot("13-tournage-etape-1")
    road.press("space")
    # A project's or a disk's tile is heard as a choice, checked once chosen.
    firsts = [("check box", "P-Forel"), ("check box", "TRAVAIL"), ("text", "Caméras")]
    for n, (role, name) in enumerate(firsts, start=2):
        road.tab_to("push button", "Suivant")
        road.press("Return")
        road.expect("Tournage", f"Suivant (étape {n})", role, name, MAIN)
        if not shown(road, f"Étape {n} / ", prefix=True):
            road.failures.append(f"Tournage: the wizard does not say step {n}")
        road.shoot(f"14-tournage-etape-{n}")
        if role == "check box":
            road.press("space")
            road.expect("Tournage", f"Espace (étape {n})", role, name, MAIN, states=("checked",))
    road.press("ctrl+1")
    road.expect("Importer", "Ctrl+1", "push button", "Choisir un dossier à importer…", MAIN)


BIG_CARD = "EOS_R6"
VERDICT = "Formatable · 2 copies vérifiées"
SAVED = "Carte entièrement sauvegardée sur 2 disques : formatable ✓"


def quit_during_copy(road):
    """Ctrl+Q while a card is still being copied: the question is left open until the copy has ended, then answered
    « Quitter quand même » by keys; the next start, from the same home, says the card saved and formatable and no
    failed resume."""
    for card in road.cards:
        card.unmount()
    wait_for(lambda: road.reader.find("label", "EOS_R5") is None, 30, "the first card is still shown once taken out")
    # Read at 4 MB/s, two clips of 12 MB take some 6 s; at the disks' own pace, two of 200 MB take a few seconds.
    padding = 12 if road.slow.available else 200
    size = 2 * padding * 6 // 5 + 32  # the file system's own share besides
    road.cards.append(LoopDisk(road.images, os.path.join(road.mount_root, BIG_CARD), BIG_CARD, size,
                               fill=lambda root: make_card(root, photos=0, first=101, hour=11, padding_mb=padding)))
    if road.slow.available:
        road.slow.limit(road.cards[-1].mount_point, 4 * 1048576)
    wait_for(lambda: road.reader.find("label", BIG_CARD), 60, "the second card is not shown")
    road.shoot("15-carte-lente")
    # The project stays the one chosen for the first card; the card's « Importer » is the next after it (the sidebar
    # has one too).
    before = road.keys
    road.tab_to("push button", "Changer de projet")
    road.tab_to("push button", "Importer")
    # Read once as it was inspected, the card would be copied from memory: its reads go to the card again.
    wait_for(lambda: not shown(road, "Lecture des dates et caméras", prefix=True), 60,
             "the card's dates are still being read")
    road.cards[-1].forget_cache()
    verdicts = road.reader.texts().count(VERDICT)
    road.press("space")
    # Ctrl+Q once the job is there, as a user who saw the copy start.
    wait_for(lambda: shown(road, BIG_CARD + " · ", prefix=True), 30, "no job for the second card: " +
             " | ".join(road.reader.texts()))
    road.press("ctrl+q")
    road.expect("Quitter", "Espace sur « Importer », Ctrl+Q pendant la copie", "push button", "Continuer la copie",
                ("alert", APP_NAME))
    road.shoot("16-question-pendant-la-copie")
    if road.reader.texts().count(VERDICT) > verdicts:
        road.failures.append("the copy had ended before the quit question: the card is read too fast for this road")
    wait_for(lambda: road.reader.texts().count(VERDICT) > verdicts, 120, "the copy did not end under the question")
    road.expect("Quitter", "la copie finie, la question encore ouverte", "push button", "Continuer la copie",
                ("alert", APP_NAME))
    road.shoot("17-copie-finie-sous-la-question", whole=True)
    road.tab_to("push button", "Quitter quand même")
    road.press("Return")
    road.quit_keys = road.keys - before
    try:
        code = road.app.wait(60)
    except subprocess.TimeoutExpired:
        code = "none: still running a minute after « Quitter quand même »"
    if code != 0:
        road.failures.append(f"the application's exit on « Quitter quand même »: {code}")
        return
    # The card ejected once copied is put back, as a user checks it before formatting it.
    card = road.cards[-1]
    if subprocess.run(["mountpoint", "-q", card.mount_point]).returncode != 0:
        card.mounted = False
        card.mount()
    road.start(road.mount_root, log="vantel-studio-2")
    wait_for(lambda: shown(road, SAVED), 60, "the card is not said saved after the restart: " +
             " | ".join(road.reader.texts()))
    # A resume that fails says so as the start settles: a few seconds more for it to come.
    time.sleep(3)
    alarms = [t for t in road.reader.texts() if "n'a pas pu reprendre" in t]
    if alarms or ("alert", APP_NAME) in road.reader.top_levels():
        road.failures.append("the restart after a copy that ended under the quit question raises an alarm: " +
                             " | ".join(alarms or road.reader.texts()))
    road.shoot("18-redemarrage")
    road.reader.dump(os.path.join(road.shots, "18-redemarrage.txt"))
    f = road.focus()
    road.table.append(("Redémarrage", "même dossier personnel, la carte copiée", f))
    say(f"[Redémarrage] → {f}")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    binary, shots = sys.argv[1], sys.argv[2]
    missing = need_programs()
    if missing:
        say("desktop road skipped: missing " + ", ".join(missing) + " (scripts/install-deps installs them)")
        return SKIP
    if os.geteuid() != 0:
        say("desktop road skipped: needs root to loop-mount the card and the disks")
        return SKIP
    os.makedirs(shots, exist_ok=True)
    for old in os.listdir(shots):
        os.remove(os.path.join(shots, old))
    work = tempfile.mkdtemp(prefix="vantel-road-")
    desktop = Desktop(work)
    disks = []
    road = None
    slow = SlowReads(f"vantel-road-{os.getpid()}")
    try:
        desktop.start()
        mount_root = os.path.join(work, "media")
        images = os.path.join(work, "images")
        os.makedirs(images)
        for label in ("TRAVAIL", "SAUVEGARDE"):
            # Room for the card copied at the disks' own pace where its reads cannot be slowed.
            disks.append(LoopDisk(images, os.path.join(mount_root, label), label, 48 if slow.available else 1024))
            # An existing project, on both disks.
            os.makedirs(os.path.join(disks[-1].mount_point, "P-Forel", "2-RUSHS"))
        road = Road(desktop, binary, shots)
        road.slow = slow
        road.start(mount_root)
        road.images, road.mount_root, road.disks, road.cards = images, mount_root, disks, []
        steps = [welcome, roles, card_in, card_road, search_and_play, help_window, settings_window, shoot_wizard,
                 quit_during_copy]
        # By hand, the road can stop after one of its steps (VANTEL_ROAD_UNTIL=roles) to be explored from there.
        until = os.environ.get("VANTEL_ROAD_UNTIL")
        for step in steps:
            began = time.time()
            step(road)
            road.times.append((step.__name__, time.time() - began))
            if step.__name__ == until:
                break
        if os.environ.get("VANTEL_ROAD_PAUSE"):
            explore(road)
        # Still running after the whole road (no sound, notification or file manager service on this desktop), and
        # it ends cleanly when the session asks it to.
        road.alive()
        road.app.terminate()
        try:
            code = road.app.wait(60)
        except subprocess.TimeoutExpired:
            code = "none: still running a minute after SIGTERM"
        if code != 0:
            road.failures.append(f"the application's exit on SIGTERM: {code}")
    except Exception as e:  # a failure of the road or of the test itself: said with the table so far
        if not isinstance(e, RoadFailure):
            import traceback
            traceback.print_exc()
        if road is not None:
            road.failures.append(str(e))
            road.shoot("echec")
        else:
            say("desktop road: " + str(e))
            return 1
    finally:
        desktop.stop()
        for d in disks + (getattr(road, "cards", []) if road else []):
            d.unmount()
        slow.close()
        for name in os.listdir(work):
            if name.endswith(".log"):
                shutil.copy(os.path.join(work, name), shots)
        subprocess.run(["rm", "-rf", "--one-file-system", work])
    say("\nscreen | action | focus after it")
    for screen, action, f in road.table:
        say(f"{screen} | {action} | {f}")
    if hasattr(road, "card_keys"):
        say(f"keys for the whole card road (from the screen after the welcome: roles, project, import, verdict, "
            f"report), a typed name counting as one: "
            f"{road.card_keys}; for the two roles from the disks' group: {road.role_keys}")
    if hasattr(road, "quit_keys"):
        say(f"keys from the second card shown to the copy started, quit and its question answered: {road.quit_keys}")
    say(f"keys pressed in all: {road.keys}")
    say("seconds a step: " + ", ".join(f"{name} {seconds:.0f}" for name, seconds in road.times))
    if road.failures:
        say("\nFAILED:\n" + "\n".join(road.failures))
        return 1
    return 0


def explore(road):
    """By hand: keys and questions read from a pipe, one a line, until 'quit'."""
    fifo = os.environ["VANTEL_ROAD_PAUSE"]
    while True:
        with open(fifo) as f:
            lines = f.read().splitlines()
        for line in lines:
            cmd, _, arg = line.partition(" ")
            try:
                if cmd == "key":
                    for k in arg.split():
                        road.press(k)
                        say(f"{k} → {road.focus()}")
                elif cmd == "type":
                    road.type(arg)
                    say(f"typed → {road.focus()}")
                elif cmd == "focus":
                    f = road.focus()
                    say(f"{f} {f.states if f else ''}")
                elif cmd == "shot":
                    road.shoot(arg)
                elif cmd == "tree":
                    road.reader.dump(arg)
                elif cmd == "quit":
                    return
                say(f"keys {road.keys}")
            except Exception as e:
                say(f"error: {e!r}")


if __name__ == "__main__":
    sys.exit(main())
