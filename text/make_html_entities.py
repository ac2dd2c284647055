#!/usr/bin/env python3
"""Writes the header of HTML named character references that text/html.cpp decodes.

The names come from Python's copy of the HTML standard's list (html.entities.html5), so the
table is never typed by hand. Only the names written with their closing ';' are kept (the old
forms without one stay as a page wrote them, so a link's "&copy=1" survives), without that ';',
sorted for a binary search, each with its one or two code points. Beside them, the standard's
reading of the numeric references 0x80-0x9F as Windows-1252, from Python's cp1252 codec (the
five numbers that code page leaves undefined stay themselves).

    make_html_entities.py OUTPUT
"""

import html.entities
import sys


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    named = sorted(
        (name[:-1], value) for name, value in html.entities.html5.items() if name.endswith(";")
    )
    if not named or any(len(value) not in (1, 2) for _, value in named):
        print("make_html_entities: unexpected html.entities.html5", file=sys.stderr)
        return 1

    c1 = []
    for byte in range(0x80, 0xA0):
        try:
            c1.append(ord(bytes([byte]).decode("cp1252")))
        except UnicodeDecodeError:
            c1.append(byte)

    out = [
        "#pragma once",
        "// Generated at build time by text/make_html_entities.py from Python's html.entities.html5",
        "// and its cp1252 codec. Not to be edited.",
        "",
        "#include <cstddef>",
        "#include <string_view>",
        "",
        "namespace text::html_entities {",
        "",
        "struct Named {",
        "    std::string_view name;  // without its ';'",
        "    char32_t first;",
        "    char32_t second;  // 0 for a name of one character",
        "};",
        "",
        f"inline constexpr std::size_t longest_name = {max(len(n) for n, _ in named)};",
        "",
        f"inline constexpr Named named[{len(named)}] = {{",
    ]
    for name, value in named:
        second = ord(value[1]) if len(value) == 2 else 0
        out.append(f'    {{"{name}", 0x{ord(value[0]):X}, 0x{second:X}}},')
    out.append("};")
    out.append("")
    out.append("// The character a numeric reference 0x80 + i stands for.")
    out.append("inline constexpr char32_t windows_1252_c1[32] = {")
    for i in range(0, 32, 8):
        out.append("    " + " ".join(f"0x{c:X}," for c in c1[i:i + 8]))
    out.append("};")
    out.append("")
    out.append("}  // namespace text::html_entities")

    text = "\n".join(out) + "\n"
    # Left alone when unchanged, so nothing that includes it is rebuilt for nothing.
    try:
        with open(sys.argv[1], encoding="ascii") as existing:
            if existing.read() == text:
                return 0
    except OSError:
        pass
    with open(sys.argv[1], "w", encoding="ascii") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
