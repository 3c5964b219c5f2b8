#!/usr/bin/env python3
"""build-paths.py STAGE ROOT...: no folder of the machine that built the package in its programs
and libraries. A source file's name that a library keeps (an assertion's, as Qt's cached build
has a few) and that begins with one of the ROOTs is rewritten in place relative to its source
folder ("ROOT/qt-6.4.2-….build/qt6-base-6.4.2+dfsg/src/…" becomes "qt6-base-6.4.2+dfsg/src/…",
the rest of the string's bytes NUL); any other mention of a ROOT, in 8-bit or UTF-16 text,
fails the check, naming the file and the text."""
import os
import re
import sys


def main():
    stage, roots = sys.argv[1], [r.rstrip("/") + "/" for r in sys.argv[2:]]
    failed = []
    for folder, _, names in os.walk(stage):
        for name in names:
            if not name.lower().endswith((".exe", ".dll")):
                continue
            path = os.path.join(folder, name)
            data = bytearray(open(path, "rb").read())
            changed = False
            for root in roots:
                raw = root.encode()
                # A NUL-terminated source path under the root: shift its last part to the front.
                for m in re.finditer(re.escape(raw) + rb"[^/\0]+/([^\0]+\.(?:c|cc|cpp|cxx|h|hpp|inc))\0", bytes(data)):
                    start, end = m.start(), m.end() - 1
                    rest = m.group(1)
                    data[start:end] = rest + b"\0" * (end - start - len(rest))
                    changed = True
                for text in (raw, root.encode("utf-16-le")):
                    at = bytes(data).find(text)
                    if at >= 0:
                        tail = bytes(data[at:at + 160]).split(b"\0\0")[0]
                        failed.append(f"{os.path.relpath(path, stage)}: {tail.decode('latin-1')!r}")
            if changed:
                with open(path, "r+b") as f:
                    f.write(data)
    if failed:
        sys.exit("build folders in the shipped files:\n  " + "\n  ".join(failed))


main()
