#!/usr/bin/env python3
"""Checks that every include of ours points down a floor: a folder includes only itself and the
folders below it. Prints each include that points up or sideways and exits 1 when there is one."""
import os
import re
import sys

# Each folder and the folders it may include (its own floor is always allowed).
BELOW = {
    "core": [],
    "text": ["core"],
    "net": ["core"],
    "http": ["net", "text", "core"],
    "config": ["text", "core"],
    "search": ["config", "http", "net", "text", "core"],
    "account": ["config", "http", "net", "text", "core"],
    "update": ["config", "http", "net", "text", "core"],
    "store": ["core"],
    "gui": ["text", "core"],
    "player": ["gui", "config", "text", "core"],
    "app": ["player", "gui", "store", "search", "account", "update", "config", "http", "net", "text", "core"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
wrong = []
for folder, allowed in BELOW.items():
    for dirpath, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    # config/addresses.h and config/version.h are generated from the build's settings:
                    # every floor may read them.
                    generated = line.strip().endswith(('"config/addresses.h"', '"config/version.h"'))
                    if target in (folder, *allowed) or generated:
                        continue
                    wrong.append(f"{os.path.relpath(path, root)}:{number}: {line.strip()}")
for line in wrong:
    print(line)
sys.exit(1 if wrong else 0)
