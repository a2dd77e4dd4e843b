#!/usr/bin/env python3
"""Builds bug_emit.cpp for the target, links it at a fixed address and checks
that each BUG site left a 12-byte __bug_table record: the address of the BUG
instruction, the file name relative to the tree, the line, flags 0.

usage: check_bug_table.py ROOT CROSS_PREFIX WORKDIR
"""
import os
import struct
import subprocess
import sys

root, cross, work = sys.argv[1], sys.argv[2], sys.argv[3]
src = "tests/unit/lib_checks/bug_emit.cpp"
os.makedirs(work, exist_ok=True)
obj, elf = os.path.join(work, "bug_emit.o"), os.path.join(work, "bug_emit.elf")


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True, cwd=root).stdout


run(cross + "g++", "-march=armv7ve", "-marm", "-mfloat-abi=soft", "-std=gnu++20", "-O2",
    "-ffreestanding", "-nostdinc", "-fno-exceptions", "-fno-rtti", "-D__KERNEL__",
    "-Iinclude", "-Iarch/arm/include", "-fmacro-prefix-map=" + root + "/=", "-c", src, "-o", obj)
run(cross + "ld", "-e", "0", "-Ttext=0x10000", obj, "-o", elf)

# Every allocated section's address and contents.
sections = {}
for line in run(cross + "readelf", "-S", "-W", elf).splitlines():
    parts = line.replace("[ ", "[").split()
    if len(parts) > 6 and parts[0].startswith("[") and parts[0] != "[Nr]":
        name, addr, off, size = parts[1], int(parts[3], 16), int(parts[4], 16), int(parts[5], 16)
        sections[name] = (addr, off, size)
data = open(elf, "rb").read()


def read(addr, n):
    for a, off, size in sections.values():
        if a and a <= addr < a + size:
            return data[off + addr - a: off + addr - a + n]
    raise SystemExit("address %#x is in no section" % addr)


def cstring(addr):
    s = read(addr, 256)
    return s[: s.index(b"\0")].decode()


addr, off, size = sections["__bug_table"]
if size % 12:
    raise SystemExit("__bug_table is %d bytes, not a whole number of 12-byte records" % size)
records = [struct.unpack_from("<IIHH", data, off + i) for i in range(0, size, 12)]

expect_lines = [n + 1 for n, l in enumerate(open(os.path.join(root, src))) if "// site" in l]
got_lines = sorted(r[2] for r in records)
if got_lines != expect_lines:
    raise SystemExit("record lines %s, expected %s" % (got_lines, expect_lines))
for bug_addr, file_addr, line, flags in records:
    insn = struct.unpack("<I", read(bug_addr, 4))[0]
    if insn != 0xE7F001F2:
        raise SystemExit("line %d: instruction %#x at %#x is not the BUG instruction" % (line, insn, bug_addr))
    if cstring(file_addr) != src:
        raise SystemExit("line %d: file %r, expected %r" % (line, cstring(file_addr), src))
    if flags != 0:
        raise SystemExit("line %d: flags %#x, expected 0" % (line, flags))
print("%d bug records checked" % len(records))
