#!/usr/bin/env python3
"""ARM test runner: builds each program in tests/arch/cases/ as a bare-metal
ELF (start.S + harness.cpp + the case file + the kernel objects its
"// kernel:" lines name), runs it on qemu-system-arm -M virt -cpu cortex-a15
with semihosting, and prints the result of every case.

  python3 tests/arch/run.py --build build/x [PROGRAM ...]
  python3 tests/arch/run.py --build build/x --bench   (benchmarks, tests/arch/bench/)

The kernel objects come from the build folder (make kobjs BUILD=...); the
compiler flags are the kernel's own. Adding a case: put an ARCH_TEST(name)
{ CHECK...; } into a program under tests/arch/cases/, or add a new program
file with a "// kernel: path/to/source.S ..." line. The last line printed
is "N passed, N failed"; the exit status is non-zero on any failure.
"""
import argparse
import concurrent.futures
import glob
import os
import re
import shlex
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
QEMU = ["qemu-system-arm", "-M", "virt", "-cpu", "cortex-a15", "-m", "256M",
        "-semihosting", "-nographic", "-monitor", "none", "-serial", "none"]


def kernel_flags(build):
    out = subprocess.run(
        ["make", "-s", "--no-print-directory", "-f", "Makefile", "-f",
         os.path.join(HERE, "flags.mk"), f"BUILD={build}", "archtest-flags"],
        cwd=ROOT, check=True, capture_output=True, text=True).stdout
    flags = {}
    for line in out.splitlines():
        key, _, value = line.partition("=")
        flags[key] = value
    return flags


def run(cmd):
    r = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True)
    if r.returncode:
        raise RuntimeError(" ".join(cmd) + "\n" + r.stdout + r.stderr)


def kernel_sources(path):
    srcs = []
    with open(path) as f:
        for line in f:
            m = re.match(r"\s*//\s*kernel:(.*)", line)
            if m:
                srcs += m.group(1).split()
    return srcs


def build_program(flags, build, out, common, case):
    name = os.path.splitext(os.path.basename(case))[0]
    objs = []
    for src in kernel_sources(case):
        obj = os.path.join(build, "k", os.path.splitext(src)[0] + ".o")
        if not os.path.exists(os.path.join(ROOT, obj)):
            raise RuntimeError(f"{case}: {obj} missing (make kobjs BUILD={build})")
        objs.append(obj)
    cobj = os.path.join(out, name + ".o")
    run([flags["CXX"]] + shlex.split(flags["CXXFLAGS"]) +
        ["-I", HERE, "-c", case, "-o", cobj])
    elf = os.path.join(out, name + ".elf")
    # No libgcc: a program needing a run-time routine must link the kernel's.
    run([flags["LD"], "--gc-sections", "--no-warn-rwx-segments", "-T",
         os.path.join(HERE, "arch.lds"), "-o", elf] + common + [cobj] + objs)
    return elf


def run_program(elf, timeout):
    try:
        r = subprocess.run(QEMU + ["-kernel", elf], cwd=ROOT, capture_output=True,
                           text=True, timeout=timeout, stdin=subprocess.DEVNULL)
        return r.returncode, r.stdout + r.stderr
    except subprocess.TimeoutExpired as e:
        out = e.stdout or b""
        return None, out.decode(errors="replace") if isinstance(out, bytes) else out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--timeout", type=float, default=180)
    ap.add_argument("-j", type=int, default=os.cpu_count())
    ap.add_argument("--bench", action="store_true",
                    help="run the benchmark programs of tests/arch/bench/ instead")
    ap.add_argument("programs", nargs="*", help="program names (default: all)")
    args = ap.parse_args()

    flags = kernel_flags(args.build)
    out = os.path.join(args.build, "archtest")
    os.makedirs(os.path.join(ROOT, out), exist_ok=True)
    common = []
    for src in ("start.S", "harness.cpp"):
        obj = os.path.join(out, os.path.splitext(src)[0] + ".o")
        compiler = [flags["CC"]] + shlex.split(flags["AFLAGS"]) if src.endswith(".S") \
            else [flags["CXX"]] + shlex.split(flags["CXXFLAGS"])
        run(compiler + ["-I", HERE, "-c", os.path.join(HERE, src), "-o", obj])
        common.append(obj)

    cases = sorted(glob.glob(os.path.join(HERE, "bench" if args.bench else "cases", "*.cpp")))
    if args.programs:
        cases = [c for c in cases if os.path.splitext(os.path.basename(c))[0] in args.programs]

    def one(case):
        name = os.path.splitext(os.path.basename(case))[0]
        try:
            elf = build_program(flags, args.build, out, common, case)
        except RuntimeError as e:
            return name, "build", f"build failed:\n{e}"
        rc, text = run_program(elf, args.timeout)
        return name, rc, text

    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max(1, args.j)) as pool:
        for name, rc, text in pool.map(one, cases):
            lines = text.splitlines()
            results = [l for l in lines if re.match(r"(ok  |FAIL) ", l)]
            summary = any(re.match(r"\d+ passed, \d+ failed$", l) for l in lines)
            for line in lines:
                if re.match(r"(ok  |FAIL) ", line):
                    print(f"{line[:5]}{name}: {line[5:]}")
                elif line.strip() and not re.match(r"\d+ passed", line):
                    print(f"     {name}: {line}")
            passed += sum(l.startswith("ok") for l in results)
            bad = sum(l.startswith("FAIL") for l in results)
            if rc != 0 or not summary:
                why = "did not build" if rc == "build" else "timed out" if rc is None \
                    else f"exit status {rc}" if summary else "ended before its summary"
                if not (rc and summary and bad):
                    print(f"FAIL {name}: program {why}")
                    bad += 1
            failed += bad
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not cases else 0


if __name__ == "__main__":
    sys.exit(main())
