#!/usr/bin/env python3
"""Runs every benchmark program built under a build folder: the executables
named bench_*, in name order, each once, its report printed under a heading.
i386 programs run under qemu-i386 when this machine cannot execute them.

usage: run-benchmarks.py BUILD_FOLDER
"""
import os
import shutil
import subprocess
import sys


def benchmarks(root):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith("CMakeFiles")]
        for name in files:
            path = os.path.join(folder, name)
            if name.startswith("bench_") and os.access(path, os.X_OK) and is_elf(path):
                found.append(path)
    return sorted(found, key=os.path.basename)


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def is_i386(path):
    with open(path, "rb") as f:
        head = f.read(20)
    # EI_CLASS 1 (32-bit) and e_machine 3 (i386).
    return head[4] == 1 and int.from_bytes(head[18:20], "little") == 3


def command(path):
    if is_i386(path):
        try:
            subprocess.run([path, "--help"], capture_output=True, timeout=30)
            return [path]
        except OSError:
            qemu = shutil.which("qemu-i386")
            if not qemu:
                sys.exit(f"run-benchmarks: {path} needs qemu-i386, which is missing")
            return [qemu, path]
    return [path]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    progs = benchmarks(root)
    if not progs:
        sys.exit(f"run-benchmarks: no bench_* programs under {root}")
    failed = 0
    for path in progs:
        print(f"== {os.path.relpath(path, root)}", flush=True)
        result = subprocess.run(command(path))
        if result.returncode != 0:
            print(f"run-benchmarks: {path} exited with {result.returncode}")
            failed += 1
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
