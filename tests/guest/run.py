#!/usr/bin/env python3
"""Guest test harness: boots vmnorva under qemu once per case, reads the
console and checks it.

Cases are TOML files in tests/guest/cases/ ([[case]] tables):

  name      unique name
  board     virt | vexpress-a15 | vexpress-a9      (default virt)
  mem       qemu -m size                           (default 256M)
  mode      svc | hyp                              (default svc)
  cpu       qemu -cpu override
  cpus      number of CPUs (qemu -smp; the device tree lists as many) (default 1)
  cmdline   extra kernel options (after "earlycon", unless they name
            their own "earlycon=...")
  boot_data dtb | atags | none | corrupt           (default dtb)
  initrd    initial RAM file system image, relative to the build folder
  no_initrd true: boot with no initial RAM file system at all
  programs  user programs of tests/guest/programs to pack, with the runner as
            init, into the case's initial RAM file system (see kit.py for
            this and the keys abi, busybox, files, modules and format); a case with
            neither programs nor initrd gets the runner alone, which
            powers the machine off once the boot reaches user space
  timeout   seconds before the run is stopped      (default 30)
  until     regex: the run ends when a console line matches it
            (default: the runner's last line, "runner: done N programs";
            "" waits for qemu to exit or the time-out). qemu exiting
            by itself (power-off, restart) also ends the run
  exits     true: qemu must exit by itself before the time-out (give
            until = "" so the run waits for it)
  expect    regexes that must match console lines, in this order (a line's
            printk time stamp is removed before matching)
  absent    regexes that must match no line
  silent    true: the kernel must print nothing at all before the timeout
  allow     failure markers this case expects (e.g. "Kernel panic")
  skip      a reason: the case is not run while a known fault stops it
            (reported as SKIP with the reason, and counted apart)
  script    NAME: boot the shell image (busybox) and run the shell script
            tests/guest/scripts/NAME.sh; what it prints must equal
            tests/guest/scripts/NAME.out line for line, it must end with
            status 0, and the kernel must log nothing at warning level or
            above (the case boots with loglevel=5, so any kernel line on the
            console is one; `allow_log` lists regexes of lines it may print).
            Without `abi` the case runs once for armel and once for armhf
            (names NAME-armel, NAME-armhf). qemu must exit (the image's /init
            powers off after the script). With `figures = true` the script
            is a benchmark: its output is not compared (expect may check
            it), and its lines starting "bench:" are shown with the result.
  shell     true: boot the shell image to its interactive shell on the
            console (no script)
  dialog    [[SEND, EXPECT], ...]: talk to the console as a user at a
            terminal would: each step writes SEND to the serial port, then
            waits until the output since the previous step's match matches
            the regex EXPECT (step_timeout seconds, default 20). Control
            characters are written as TOML escapes ("\u0003" is ^C). A
            dialog case ends after its last step, or when qemu exits if
            `exits` is set.

A run fails on "Kernel panic", "Internal error", "WARNING:" and "BUG" unless
allowed, on a time-out before `until`, and on a missing or out-of-order
expected line. The last line printed is "N passed, N failed".
"""
import argparse
import concurrent.futures
import difflib
import glob
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts", "boot"))
import boot  # noqa: E402
import kit  # noqa: E402

FAILURE_MARKERS = ["Kernel panic", "Internal error", "WARNING:", "BUG"]
DEFAULT_UNTIL = r"runner: done [0-9]+ programs"
# The CPU count of cases without a "cpus" key (--cpus changes it for a run).
DEFAULT_CPUS = 1


def load_cases(paths):
    cases = []
    for path in paths:
        with open(path, "rb") as f:
            for case in tomllib.load(f).get("case", []):
                case["_file"] = os.path.relpath(path, ROOT)
                cases.append(case)
    cases = [c for case in cases for c in per_abi(case)]
    names = [c["name"] for c in cases]
    dup = {n for n in names if names.count(n) > 1}
    if dup:
        sys.exit(f"guest: duplicate case names: {', '.join(sorted(dup))}")
    return cases


def per_abi(case):
    """A script case without an ABI runs for both float ABIs."""
    if not case.get("script") or case.get("abi"):
        return [case]
    return [dict(case, name=f"{case['name']}-{abi}", abi=abi) for abi in ("armel", "armhf")]


def run_qemu(argv, env, timeout, until):
    """Runs qemu until a line matches `until`, qemu exits (the guest powered
    off or restarted: -no-reboot) or the time runs out.
    Returns (console text, reached_until, qemu_exited_by_itself)."""
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    chunks, reached, ended = [], threading.Event(), threading.Event()
    pattern = re.compile(until) if until else None

    def matches(buf, whole):
        lines = buf.decode("utf-8", "replace").replace("\r", "").split("\n")
        # A line still being written counts only once the output has ended.
        return any(pattern.search(line) for line in (lines if whole else lines[:-1]))

    def reader():
        buf = b""
        try:
            for data in iter(lambda: proc.stdout.read1(4096), b""):
                chunks.append(data)
                buf += data
                if pattern and matches(buf, False):
                    reached.set()
                    return
            if pattern and matches(buf, True):
                reached.set()
        finally:
            ended.set()

    t = threading.Thread(target=reader, daemon=True)
    t.start()
    exited = False
    if ended.wait(timeout) and not reached.is_set():
        try:
            proc.wait(5)
            exited = True
        except subprocess.TimeoutExpired:
            pass
    proc.kill()
    proc.wait()
    t.join(2)
    text = b"".join(chunks).decode("utf-8", "replace").replace("\r", "")
    return text, reached.is_set(), exited


def run_dialog(argv, env, steps, step_timeout, wait_exit):
    """Runs qemu with its serial port on a pipe and plays the dialog.
    Returns (console text, errors, qemu_exited_by_itself)."""
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    buf, cond = [b""], threading.Condition()

    def reader():
        for data in iter(lambda: proc.stdout.read1(4096), b""):
            with cond:
                buf[0] += data
                cond.notify_all()
        with cond:
            cond.notify_all()

    t = threading.Thread(target=reader, daemon=True)
    t.start()
    errors, pos = [], 0
    for send, expect in steps:
        if send:
            # A user reads the output before typing: the program that put
            # it there has time to set the terminal up for what comes next.
            time.sleep(0.3)
            try:
                # Typed a character at a time, as a terminal sends keys.
                for ch in send.encode():
                    proc.stdin.write(bytes([ch]))
                    proc.stdin.flush()
                    time.sleep(0.01)
            except BrokenPipeError:
                errors.append(f"qemu ended before {send!r} was sent")
                break
        rx = re.compile(expect)
        deadline = time.monotonic() + step_timeout
        with cond:
            while True:
                text = buf[0].decode("utf-8", "replace").replace("\r", "")
                m = rx.search(text, pos)
                if m:
                    pos = m.end()
                    break
                left = deadline - time.monotonic()
                if left <= 0 or (proc.poll() is not None and not t.is_alive()):
                    errors.append(f"after sending {send!r}: no output matching {expect!r}")
                    break
                cond.wait(min(left, 0.5))
        if errors:
            break
    exited = False
    if wait_exit and not errors:
        try:
            proc.wait(step_timeout)
            exited = True
        except subprocess.TimeoutExpired:
            pass
    proc.kill()
    proc.wait()
    t.join(2)
    return buf[0].decode("utf-8", "replace").replace("\r", ""), errors, exited


# The printk time stamp that may open a console line.
TIMESTAMP = re.compile(r"^\[ *[0-9]+\.[0-9]+\] ")


SCRIPT_CMDLINE = "script=/etc/case.sh"
# What the kernel prints at warning level or above when a script powers off.
POWER_OFF_LOG = [r"^reboot: Power down$"]


def check_script(case, text):
    """The output of a script case against its expected text."""
    errors = []
    raw = text.split("\n")
    allowed = [re.compile(a) for a in POWER_OFF_LOG + case.get("allow_log", [])]
    for line in raw:
        if TIMESTAMP.match(line) and not any(a.search(TIMESTAMP.sub("", line)) for a in allowed):
            errors.append(f"kernel log line at warning level or above: {line.strip()}")
    try:
        start = raw.index("script: start")
    except ValueError:
        return errors + ["the script never started (no line 'script: start')"]
    ends = [i for i in range(start, len(raw)) if raw[i].startswith("script: exit ")]
    if not ends:
        return errors + ["the script did not finish (no line 'script: exit N')"]
    if raw[ends[0]] != "script: exit 0":
        errors.append(f"the script ended with {raw[ends[0]]!r}")
    got = [line.rstrip() for line in raw[start + 1:ends[0]]]
    if case.get("figures"):
        return errors
    with open(os.path.join(HERE, "scripts", case["script"] + ".out")) as f:
        want = [line.rstrip() for line in f.read().split("\n")]
    while want and not want[-1]:
        want.pop()
    if got != want:
        diff = difflib.unified_diff(want, got, "expected", "printed", lineterm="", n=1)
        errors.append("output differs:\n       " + "\n       ".join(diff))
    return errors


def check(case, text, reached, exited=False):
    lines = [TIMESTAMP.sub("", line) for line in text.split("\n")]
    errors = check_script(case, text) if case.get("script") else []
    if case.get("silent"):
        if text.strip():
            errors.append("expected no output, got some")
        return errors
    allowed = set(case.get("allow", []))
    for marker in FAILURE_MARKERS:
        if marker in allowed:
            continue
        for line in lines:
            if marker in line:
                errors.append(f"failure marker {marker!r}: {line.strip()}")
                break
    if case.get("until", DEFAULT_UNTIL) and not reached:
        how = "qemu exited" if exited else "timed out"
        errors.append(f"{how} before a line matching {case.get('until', DEFAULT_UNTIL)!r}")
    if case.get("exits") and not exited:
        errors.append("qemu did not exit by itself (the guest neither powered off nor restarted)")
    pos = 0
    for exp in case.get("expect", []):
        rx = re.compile(exp)
        for i in range(pos, len(lines)):
            if rx.search(lines[i]):
                pos = i + 1
                break
        else:
            errors.append(f"missing (in order) line matching {exp!r}")
    for ab in case.get("absent", []):
        rx = re.compile(ab)
        for line in lines:
            if rx.search(line):
                errors.append(f"unexpected line matching {ab!r}: {line.strip()}")
                break
    return errors


def run_case(build, case, log_dir):
    work = tempfile.mkdtemp(prefix="norva-guest-")
    if case.get("script"):
        case = dict(case, until=case.get("until", ""), exits=case.get("exits", True))
    # The early console comes first unless the case names its own.
    extra_cmdline = " ".join(filter(None, [SCRIPT_CMDLINE if case.get("script") else "",
                                           case.get("cmdline", "")]))
    default = "" if "earlycon" in extra_cmdline else boot.DEFAULT_CMDLINE
    # A script case's log level comes first, so that the early console's
    # replay of the log so far is filtered by it too.
    level = "loglevel=5" if case.get("script") else ""
    cmdline = " ".join(filter(None, [level, default, extra_cmdline]))
    initrd = os.path.join(build, case["initrd"]) if case.get("initrd") else None
    # "no_initrd": the boot data names no initial RAM file system at all.
    if case.get("no_initrd"):
        pass
    elif "programs" in case or case.get("script") or case.get("shell") or not initrd:
        initrd = kit.pack(build, case, os.path.join(build, "guest", "initrd", case["name"] + ".cpio"))
    argv, env = boot.qemu_command(
        build, case.get("board", "virt"), case.get("mem", "256M"), case.get("mode", "svc"),
        cmdline, case.get("boot_data", "dtb"), initrd, case.get("cpu"), work,
        extra=["-display", "none", "-serial", "stdio", "-monitor", "none"],
        cpus=case.get("cpus", DEFAULT_CPUS))
    start = time.monotonic()
    if case.get("dialog"):
        text, dialog_errors, exited = run_dialog(
            argv, env, case["dialog"], case.get("step_timeout", 20), case.get("exits", False))
        elapsed = time.monotonic() - start
        with open(os.path.join(log_dir, case["name"] + ".log"), "w") as f:
            f.write(" ".join(argv) + "\n\n" + text)
        return dialog_errors + check(dict(case, until=""), text, True, exited), text, elapsed
    until = None if case.get("silent") else case.get("until", DEFAULT_UNTIL)
    text, reached, exited = run_qemu(argv, env, case.get("timeout", 30), until)
    elapsed = time.monotonic() - start
    with open(os.path.join(log_dir, case["name"] + ".log"), "w") as f:
        f.write(" ".join(argv) + "\n\n" + text)
    return check(case, text, reached, exited), text, elapsed


def main():
    ap = argparse.ArgumentParser(description="boot the image under qemu and check the console")
    ap.add_argument("--build", default="build")
    ap.add_argument("-j", type=int, default=os.cpu_count() or 2)
    ap.add_argument("-k", help="run only cases whose name contains this")
    ap.add_argument("--cpus", type=int, default=1,
                    help="CPU count of the cases that do not name one (default 1)")
    ap.add_argument("files", nargs="*", help="case files (default: tests/guest/cases/*.toml)")
    args = ap.parse_args()
    global DEFAULT_CPUS
    DEFAULT_CPUS = args.cpus
    build = os.path.abspath(args.build)
    cases = load_cases(args.files or sorted(glob.glob(os.path.join(HERE, "cases", "*.toml"))))
    if args.k:
        cases = [c for c in cases if args.k in c["name"]]
    log_dir = os.path.join(build, "guest")
    os.makedirs(log_dir, exist_ok=True)

    passed = failed = skipped = 0
    for case in [c for c in cases if c.get("skip")]:
        skipped += 1
        print(f"SKIP {case['name']} ({case['_file']}): {case['skip']}")
    cases = [c for c in cases if not c.get("skip")]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        futures = {pool.submit(run_case, build, c, log_dir): c for c in cases}
        for fut in concurrent.futures.as_completed(futures):
            case = futures[fut]
            errors, text, elapsed = fut.result()
            if errors:
                failed += 1
                print(f"FAIL {case['name']} ({case['_file']}, {elapsed:.1f}s)")
                for e in errors:
                    print(f"     {e}")
                tail = text.strip().split("\n")[-25:]
                print("     console (last lines):")
                for line in tail:
                    print(f"     | {line}")
            else:
                passed += 1
                print(f"PASS {case['name']} ({elapsed:.1f}s)")
                if case.get("figures"):
                    for line in text.replace("\r", "").split("\n"):
                        if line.startswith("bench:"):
                            print(f"     {line}")
    print(f"guest: {passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    sys.exit(1 if failed or not cases else 0)


if __name__ == "__main__":
    main()
