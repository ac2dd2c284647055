#!/usr/bin/python3
"""Reads the running program's accessibility tree over AT-SPI as a screen reader would.

Usage: accessibility_check.py PID

Checks that the picture buttons, "-" and "×" say what they are, that a search made through the
accessibility bus alone (press the page's picture button, press "搜索") gives a list whose cells
read out, that the status line and the loading notice read out, and that a message box comes
with an event a screen reader announces.
"""
import sys

import pyatspi

from atspi_support import application, eventually, fail, nodes, role, walk

PID = int(sys.argv[1])
PAGES = ["云点播", "搜索", "电视直播", "高清影库", "会员登录"]


def press(node):
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if "Press" not in names:
        fail("%r cannot be pressed: actions %r" % (node.name, names))
    actions.doAction(names.index("Press"))


app = application(PID)
main = eventually(lambda: nodes(app, "frame", "星河影舱"), 30, "no window named 星河影舱")[0]

print("The picture buttons, \"-\" and \"×\" say what they are")
buttons = {}
for wanted_role, names in (("page tab", PAGES), ("push button", ["最小化", "退出"])):
    for name in names:
        found = [n for n in nodes(main, wanted_role, name) if n.description]
        if len(found) != 1:
            fail("expected one described %s %r, found %d" % (wanted_role, name, len(found)))
        buttons[name] = found[0]
if not buttons["云点播"].getState().contains(pyatspi.STATE_SELECTED):
    fail("the tab of the page shown is not selected")
descriptions = [b.description for b in buttons.values()]
if len(set(descriptions)) != len(descriptions):
    fail("two buttons share a description: %r" % descriptions)

print("A search made through the bus alone gives cells that read out")
loading = [n for n in nodes(main, "label") if "正在加载" in (n.name or "")]
if len(loading) != 1:
    fail("the loading notice does not read out")
press(buttons["搜索"])
eventually(lambda: buttons["搜索"].getState().contains(pyatspi.STATE_SELECTED), 10,
           "pressing the tab 搜索 did not show its page")
search = eventually(lambda: nodes(main, "push button", "搜索"), 10, "no 搜索 button on the search page")[0]
press(search)


def cells():
    return [node.name for node in nodes(main, "table cell") if node.name]


found_cells = eventually(cells, 60, "the result list's cells read out nothing")
if "1" not in found_cells or not any(cell.startswith("【双击播放】") for cell in found_cells):
    fail("no row number or result name among the cells: %r" % found_cells[:10])
status = eventually(lambda: [n for n in nodes(main, "label") if (n.name or "").startswith("搜索完毕")], 30,
                    "the status line does not read out")

print("A message box is announced")
announced = []


def heard(event):
    try:
        if role(event.source) in ("alert", "dialog"):
            announced.append((event.type, role(event.source)))
    except Exception:
        pass


pyatspi.Registry.registerEventListener(heard, "window:activate", "window:create", "object:state-changed:showing")
press(buttons["退出"])
box = eventually(lambda: [n for n in walk(app) if role(n) in ("alert", "dialog")], 10, "no message box appeared")[0]
texts = [n.name for n in walk(box) if n.name]
if not any("是否退出星河影舱" in t for t in texts):
    fail("the box does not read out its question: %r" % texts)
eventually(lambda: announced, 10, "the message box came without an event a screen reader announces")
print("  announced as %r" % (announced[0],))
print("All accessibility checks passed.")
