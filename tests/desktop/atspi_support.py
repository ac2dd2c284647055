"""What the desktop checks share: reading the running program's accessibility tree over AT-SPI,
and waiting for what it should come to show."""
import sys
import time

import pyatspi
from gi.repository import GLib


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def pump(seconds):
    """Lets the bus deliver events for a while."""
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while time.time() < end:
        while context.iteration(False):
            pass
        time.sleep(0.05)


def eventually(check, seconds, what, every=0.1):
    """What `check` finds (anything true) within `seconds`; else the check fails with `what`."""
    end = time.time() + seconds
    while time.time() < end:
        found = check()
        if found:
            return found
        pump(every)
    fail(what)


def application(pid, seconds=30):
    """The program of process `pid` on the accessibility bus."""
    def find():
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        return None

    return eventually(find, seconds, "the program never showed up on the accessibility bus")


def walk(node, depth=0):
    """Every node under `node`, itself first; nodes that go away meanwhile are passed over."""
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def role(node):
    return node.getRoleName()


def nodes(root, wanted_role=None, name=None):
    found = []
    for node in walk(root):
        try:
            if (wanted_role is None or role(node) == wanted_role) and (name is None or node.name == name):
                found.append(node)
        except Exception:
            pass
    return found


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except Exception:
        return None
