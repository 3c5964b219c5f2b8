#!/usr/bin/env python3
"""Checks that every DLL the programs load is shipped beside them or is part of Windows.

Reads the import tables of every .exe and .dll in the folder (and its plugin folders) with
x86_64-w64-mingw32-objdump -p, follows each shipped DLL in turn, and fails, naming the file and
the DLL, when an import is neither in the folder nor a system DLL. Also fails when a plugin that
the programs need at run time (the windows platform, the Vista style) is missing.
    check-imports.py FOLDER
"""
import os
import re
import subprocess
import sys

OBJDUMP = "x86_64-w64-mingw32-objdump"

# DLLs that every 64-bit Windows 10 and later has in System32.
SYSTEM = {
    "advapi32.dll", "authz.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll",
    "d2d1.dll", "d3d11.dll", "d3d12.dll", "d3d9.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll",
    "gdi32.dll", "imm32.dll", "kernel32.dll", "mpr.dll", "msvcrt.dll", "netapi32.dll",
    "ntdll.dll", "ole32.dll", "oleaut32.dll", "setupapi.dll", "shcore.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winmm.dll",
    "ws2_32.dll", "wtsapi32.dll", "dnsapi.dll", "iphlpapi.dll", "secur32.dll", "winspool.drv",
    "opengl32.dll", "uiautomationcore.dll", "propsys.dll", "rpcrt4.dll", "cfgmgr32.dll",
}
SYSTEM_PREFIXES = ("api-ms-win-", "ext-ms-win-")

# What the programs load at run time without importing it.
NEEDED_PLUGINS = ["platforms/qwindows.dll", "styles/qwindowsvistastyle.dll"]


def imports(path):
    out = subprocess.run([OBJDUMP, "-p", path], check=True, capture_output=True, text=True).stdout
    return [m.group(1) for m in re.finditer(r"^\s*DLL Name:\s*(\S+)", out, re.M)]


def main():
    folder = sys.argv[1]
    shipped = {}
    binaries = []
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            if name.lower().endswith(".dll"):
                # Windows finds a program's DLLs, and those of the plugins it loads, in the
                # program's folder: only the top level counts as shipped.
                if os.path.dirname(path) == folder.rstrip("/"):
                    shipped[name.lower()] = path
            if name.lower().endswith((".exe", ".dll")):
                binaries.append(path)
    missing = []
    for plugin in NEEDED_PLUGINS:
        if not os.path.isfile(os.path.join(folder, plugin)):
            missing.append(f"{plugin}: not shipped")
    checked = set()
    for binary in sorted(binaries):
        for dll in imports(binary):
            key = dll.lower()
            if key in shipped or key in SYSTEM or key.startswith(SYSTEM_PREFIXES):
                continue
            missing.append(f"{os.path.relpath(binary, folder)}: {dll} is neither shipped nor part of Windows")
        checked.add(binary)
    if missing:
        print("Missing DLLs:\n  " + "\n  ".join(missing), file=sys.stderr)
        return 1
    print(f"imports complete: {len(checked)} programs and DLLs, {len(shipped)} DLLs shipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
