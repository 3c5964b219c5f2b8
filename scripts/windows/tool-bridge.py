#!/usr/bin/env python3
"""Runs this machine's ffmpeg, ffprobe and sox for the Windows tests under Wine.

The conversion tests make their audio with these programs and read the results with them;
there is no Windows build of them, and Wine starts a Linux program but cannot wait for it. A
test writes a request into FOLDER (tests/media/MediaFixtures.h): NAME.req, JSON with the
program, its arguments and its working folder, with Windows paths. This runs the program with
those paths turned into this machine's (through the Wine prefix's drive links) and answers with
NAME.out (standard output), NAME.err (standard error) and, last, NAME.done (the exit code),
each renamed into place whole. Runs until killed.
    tool-bridge.py FOLDER WINEPREFIX
"""
import json
import os
import re
import subprocess
import sys
import threading
import time

PROGRAMS = {"ffmpeg", "ffprobe", "sox"}
DRIVE = re.compile(r"^([A-Za-z]):[\\/](.*)$", re.S)


def unix_path(prefix, text):
    m = DRIVE.match(text)
    if not m:
        return text
    drive = os.path.realpath(os.path.join(prefix, "dosdevices", m.group(1).lower() + ":"))
    return os.path.join(drive, m.group(2).replace("\\", "/"))


def write_whole(path, data):
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def answer(folder, prefix, name):
    base = os.path.join(folder, name)
    try:
        with open(base + ".req", "rb") as f:
            request = json.loads(f.read().decode("utf-8"))
        program = request["program"]
        if program not in PROGRAMS:
            raise ValueError(f"not a tool of the tests: {program}")
        args = [unix_path(prefix, a) for a in request["args"]]
        cwd = unix_path(prefix, request.get("cwd", "")) or None
        done = subprocess.run([program] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=600)
        out, err, code = done.stdout, done.stderr, done.returncode
    except Exception as e:  # the test reads the reason as the tool's error output
        out, err, code = b"", f"tool-bridge: {e}\n".encode(), 127
    write_whole(base + ".out", out)
    write_whole(base + ".err", err)
    write_whole(base + ".done", str(code).encode())


def main():
    folder, prefix = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    taken = set()
    while True:
        requests = {e.name for e in os.scandir(folder) if e.name.endswith(".req")}
        # A test removes its request once it has the answer: the name may then come again.
        taken &= requests
        for name in sorted(requests - taken):
            taken.add(name)
            threading.Thread(target=answer, args=(folder, prefix, name[:-4]),
                             daemon=True).start()
        time.sleep(0.01)


if __name__ == "__main__":
    main()
