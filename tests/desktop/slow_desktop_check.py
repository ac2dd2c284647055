#!/usr/bin/python3
"""Drives the running program with xdotool while its desktop answers slowly, and reads it back
over AT-SPI.

Usage: slow_desktop_check.py PID WINDOW XDG_MIME_LOG PICTURES_DIR

Searches on the demo site, selects three rows and chooses "迅雷下载" from the result menu with
the keyboard. While the desktop is still being asked (the stand-in xdg-mime logs its pid and
its arguments as it starts), types into the keyword box: the text must read back over AT-SPI,
and the screen must have changed, while the question under way at the first key is still
running. Then the user is told that no program takes the links.
"""
import os
import subprocess
import sys
import time

from atspi_support import application, eventually, fail, nodes, text_of, walk

PID = int(sys.argv[1])
WINDOW = sys.argv[2]
LOG = sys.argv[3]
PICTURES = sys.argv[4]
ROWS = 3
TYPED = "typed while asked"


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def window_origin():
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", WINDOW], check=True,
                           capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in shell.split())
    return int(values["X"]), int(values["Y"])


def click(x, y, button=1):
    """Clicks at x, y of the main window, the pointer resting there first as a hand would."""
    left, top = window_origin()
    xdotool("mousemove", "--sync", str(left + x), str(top + y))
    time.sleep(0.3)
    xdotool("click", str(button))


def questions():
    """The stand-in's log: a line "PID ARGUMENTS" for every question, as it starts."""
    with open(LOG, encoding="utf-8") as log:
        return [line.split(" ", 1) for line in log.read().splitlines()]


def still_asking(pid):
    """The program ends a question that takes too long: the stand-in is then gone."""
    try:
        os.kill(int(pid), 0)
    except ProcessLookupError:
        return False
    return True


def picture(name):
    path = os.path.join(PICTURES, name)
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def differing_pixels(first, second):
    result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], capture_output=True,
                            text=True)
    return float(result.stderr.split()[0])


app = application(PID)
xdotool("windowactivate", "--sync", WINDOW)

print("A search on the demo site")
click(122, 34)  # the picture button of the search page
keyword = eventually(lambda: [n for n in nodes(app, "text") if (text_of(n) or "").startswith("输入关键字")],
                     10, "no keyword box on the search page")[0]
click(682, 133)  # 搜索
eventually(lambda: [n for n in nodes(app, "label") if (n.name or "").startswith("搜索完毕")], 60,
           "the search did not finish")

print("Three rows, then 迅雷下载 from the result menu")
click(400, 200)  # into the list
xdotool("key", "Home")
for _ in range(ROWS - 1):
    xdotool("key", "shift+Down")
click(400, 185, 3)  # the menu of the first row, which is selected
time.sleep(0.5)
xdotool("key", "Down", "Down", "Down", "Down", "Return")
eventually(questions, 10, "the desktop was never asked")
asked = picture("slow-desktop-asked.png")

print("Typing while the desktop is asked")
under_way = questions()[-1][0]
started = time.time()
click(336, 134)  # the keyword box
xdotool("key", "ctrl+a")
xdotool("type", "--delay", "20", TYPED)
eventually(lambda: text_of(keyword) == TYPED, 30, "what was typed never reached the keyword box")
typed = picture("slow-desktop-typed.png")
print("  typed, read back and pictured in %.1f s" % (time.time() - started))
if not still_asking(under_way):
    fail("the typing arrived only after the desktop had answered the question under way")
if differing_pixels(asked, typed) == 0:
    fail("the window did not repaint while the desktop was asked")

print("Then the user is told, and every row was asked about")
box = eventually(lambda: [n for n in walk(app) if n.getRoleName() in ("alert", "dialog")], 30,
                 "no message box appeared")[0]
texts = [n.name for n in walk(box) if n.name]
if not any("未找到可以打开此链接的程序" in t for t in texts):
    fail("the box says something else: %r" % texts)
asked_about = questions()
if len(asked_about) != ROWS or not all(a.startswith("query default x-scheme-handler/") for _, a in asked_about):
    fail("the desktop was not asked once for each row: %r" % asked_about)
print("The window went on while the desktop was asked.")
