#!/usr/bin/env python3
"""Renames, in a host build of kernel objects, every defined global symbol
that the host's own libraries also define (memcpy, strlen, vsnprintf, crc32,
...), to "norva_<name>", so that kernel code and the test process's C
library coexist. Both definitions and references in the archive are renamed.

usage: host-rename.py IN.a OUT.a [--list]
"""
import os
import subprocess
import sys

HOST_LIBS = [
    "/lib32/libc.so.6",
    "/usr/lib32/libm.so.6",
    "/usr/lib32/libstdc++.so.6",
    "/usr/lib32/libz.so.1",
]
# The sanitizer runtimes of the 32-bit compiler, wherever it keeps them.
SANITIZER_LIBS = ["libasan.so", "libubsan.so"]
PREFIX = "norva_"


def defined_globals(path, dynamic=False):
    args = ["nm", "--defined-only", "-g"]
    if dynamic:
        args.append("-D")
    out = subprocess.run(args + [path], capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] not in ("w", "v", "V"):
            names.add(parts[2].split("@")[0])
    return names


def compiler_lib(name):
    out = subprocess.run(["gcc", "-m32", f"-print-file-name={name}"],
                         capture_output=True, text=True).stdout.strip()
    return out if os.path.isabs(out) else None


def host_names():
    names = set()
    for lib in HOST_LIBS + [p for p in map(compiler_lib, SANITIZER_LIBS) if p]:
        if os.path.exists(lib):
            names |= defined_globals(lib, dynamic=True)
    return names


def main():
    src, dst = sys.argv[1], sys.argv[2]
    clash = sorted(defined_globals(src) & host_names())
    if "--list" in sys.argv:
        print("\n".join(clash))
    syms = dst + ".syms"
    with open(syms, "w") as f:
        for name in clash:
            f.write(f"{name} {PREFIX}{name}\n")
    subprocess.run(["objcopy", f"--redefine-syms={syms}", src, dst], check=True)


if __name__ == "__main__":
    main()
