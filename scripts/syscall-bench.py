#!/usr/bin/env python3
"""The null system call beside the bare trap, on the same emulated CPU.

Runs the bare-metal SVC round trip (tests/arch/bench/svc_bench.cpp) and the
guest's getppid round trip (case boundary-syscall-bench), and prints both
figures and their ratio: what the kernel's entry, dispatch and return add
to the processor's own trap. For the record, not a test.

  python3 scripts/syscall-bench.py BUILD     (make syscallbench)
"""
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def figure(text, label):
    m = re.search(r"bench: " + re.escape(label) + r": ([0-9.]+) ns", text)
    if not m:
        sys.exit(f"syscall-bench: no figure for {label!r} in:\n{text}")
    return float(m.group(1))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    arch = subprocess.run([sys.executable, "tests/arch/run.py", "--build", build, "--bench",
                           "svc_bench"], cwd=ROOT, capture_output=True, text=True).stdout
    bare = figure(arch, "bare SVC trap round trip")
    subprocess.run([sys.executable, "tests/guest/run.py", "--build", build, "-j", "1", "-k",
                    "boundary-syscall-bench"], cwd=ROOT, capture_output=True, text=True)
    with open(os.path.join(ROOT, build, "guest", "boundary-syscall-bench.log")) as f:
        guest = figure(f.read(), "getppid round trip")
    print(f"bench: bare SVC trap round trip:  {bare:8.1f} ns")
    print(f"bench: getppid round trip:        {guest:8.1f} ns")
    print(f"bench: null system call / bare trap: {guest / bare:.2f}")


if __name__ == "__main__":
    main()
