#!/usr/bin/env python3
"""The user-program kit of the guest tests.

C programs in tests/guest/programs/NAME.c are built against Debian's musl
(fetched by scripts/install-deps.sh into build/deps/user/ARCH) with the
bare-metal compiler, statically, for armel (soft-float) or armhf
(hard-float). A case that names programs gets an initial RAM file system
(a `cpio -H newc` archive) holding:

  /init          the runner (programs/runner.c), which runs each program
                 listed in /runner.list in turn, prints one result line for
                 each ("runner: /bin/NAME exit N", "... signal N") and
                 "runner: done N programs", and powers off
  /bin/NAME      each program of the case
  /bin/busybox   with `busybox = true`, Debian's static busybox (and
                 /bin/sh linked to it)
  /runner.list   one line per program: "/bin/NAME ARGS..."
  files          any further files the case gives, {"path": "contents"}
  /lib/modules/  with `modules = [NAME, ...]`, the test modules NAME.ko that
                 the image's build makes from tests/guest/modules/NAME.cpp

A case with `script = "NAME"` gets the shell image instead (scripts/boot/
rootfs.py: busybox with its applet links and the shell image's /init),
with tests/guest/scripts/NAME.sh at /etc/case.sh, which that /init runs
and then powers off; `shell = true` gives the shell image alone, whose
/init starts a shell on the console. Their programs, if any, are still put
in /bin.

Case keys (in tests/guest/cases/*.toml): programs = ["hello", "hello a b"],
abi = "armel" | "armhf" (default armhf), busybox, files, modules, and `format`
("odc" packs the old format instead, for the unpacker's refusal).

  kit.py selftest BUILD   runs the runner and the sample under qemu-arm
  kit.py sample BUILD OUT packs the sample case's archive into OUT
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts", "boot"))
import rootfs  # noqa: E402

ABIS = {
    "armel": ("arm-linux-musleabi", ["-march=armv7-a", "-mfloat-abi=soft"]),
    "armhf": ("arm-linux-musleabihf", ["-march=armv7-a+fp", "-mfloat-abi=hard"]),
}
CC = "arm-none-eabi-gcc"


def user_tree(abi):
    return os.path.join(ROOT, "build", "deps", "user", abi)


_LDSCRIPT_LOCK = threading.Lock()


def user_ldscript(build):
    with _LDSCRIPT_LOCK:
        return _user_ldscript(build)


def _user_ldscript(build):
    """The linker's own default script with the file headers in the first
    loadable segment (the bare-metal default leaves them out), so that a
    program finds its program headers at AT_PHDR as a hosted program does.
    Made from the installed linker, once per build folder."""
    out = os.path.join(build, "guest", "kit", "user.ld")
    if os.path.exists(out):
        return out
    text = subprocess.run([CC.replace("gcc", "ld"), "--verbose"], check=True,
                          capture_output=True, text=True).stdout
    script = text.split("=" * 50)[1].split("\n", 1)[1]
    start = 'SEGMENT_START("text-segment", 0x8000)'
    if script.count(start) != 2:
        sys.exit("kit: the linker's default script has an unexpected start")
    script = script.replace(start + ");", 'SEGMENT_START("text-segment", 0x10000));', 1)
    script = script.replace(start + ";", 'SEGMENT_START("text-segment", 0x10000) + SIZEOF_HEADERS;', 1)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        f.write(script)
    return out


# Cases run in parallel threads and share programs: one build of each at a time.
_BUILD_LOCKS = {}
_BUILD_LOCKS_GUARD = threading.Lock()


def build_program(build, name, abi):
    """Compiles programs/NAME.c for abi into BUILD/guest/kit/ABI/NAME; returns its path."""
    with _BUILD_LOCKS_GUARD:
        lock = _BUILD_LOCKS.setdefault((os.path.abspath(build), name, abi), threading.Lock())
    with lock:
        return _build_program(build, name, abi)


def _build_program(build, name, abi):
    triple, flags = ABIS[abi]
    src = os.path.join(HERE, "programs", name + ".c")
    out_dir = os.path.join(build, "guest", "kit", abi)
    out = os.path.join(out_dir, name)
    if os.path.exists(out) and os.path.getmtime(out) >= os.path.getmtime(src):
        return out
    os.makedirs(out_dir, exist_ok=True)
    usr = os.path.join(user_tree(abi), "usr")
    lib = os.path.join(usr, "lib", triple)
    libgcc = subprocess.run([CC, *flags, "-print-libgcc-file-name"], check=True,
                            capture_output=True, text=True).stdout.strip()
    obj = out + ".o"
    subprocess.run([CC, *flags, "-nostdinc", "-isystem", os.path.join(usr, "include", triple),
                    "-fno-short-enums", "-O2", "-Wall", "-c", src, "-o", obj], check=True)
    subprocess.run([CC, *flags, "-static", "-nostdlib", "-Wl,--no-enum-size-warning",
                    "-Wl,-z,noexecstack", "-Wl,-T," + user_ldscript(build), "-o", out,
                    os.path.join(lib, "crt1.o"), os.path.join(lib, "crti.o"), obj,
                    os.path.join(lib, "libc.a"), libgcc, os.path.join(lib, "crtn.o")],
                   check=True)
    return out


def pack(build, case, out):
    """Writes the case's archive to out (see the module text)."""
    abi = case.get("abi", "armhf")
    lines = [entry.split() for entry in case.get("programs", [])]
    stage = tempfile.mkdtemp(prefix="norva-kit-")
    try:
        os.makedirs(os.path.join(stage, "bin"))
        if case.get("script") or case.get("shell"):
            rootfs.stage_shell_root(build, abi, stage)
            if case.get("script"):
                shutil.copy(os.path.join(HERE, "scripts", case["script"] + ".sh"),
                            os.path.join(stage, "etc", "case.sh"))
        else:
            shutil.copy(build_program(build, "runner", abi), os.path.join(stage, "init"))
        for words in lines:
            shutil.copy(build_program(build, words[0], abi), os.path.join(stage, "bin", words[0]))
        shell_image = case.get("script") or case.get("shell")
        if case.get("busybox") and not shell_image:
            shutil.copy(rootfs.busybox(abi), os.path.join(stage, "bin", "busybox"))
            os.symlink("busybox", os.path.join(stage, "bin", "sh"))
        if not shell_image:
            with open(os.path.join(stage, "runner.list"), "w") as f:
                for words in lines:
                    f.write(" ".join(["/bin/" + words[0]] + words[1:]) + "\n")
        for name in case.get("modules", []):
            os.makedirs(os.path.join(stage, "lib", "modules"), exist_ok=True)
            shutil.copy(os.path.join(build, "modules", name + ".ko"),
                        os.path.join(stage, "lib", "modules", name + ".ko"))
        for path, text in case.get("files", {}).items():
            dest = os.path.join(stage, path.lstrip("/"))
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            with open(dest, "w") as f:
                f.write(text)
        rootfs.write_cpio(stage, out, case.get("format", "newc"))
    finally:
        shutil.rmtree(stage)
    return out


SAMPLE = {"programs": ["hello", "hello two words"], "abi": "armhf",
          "files": {"etc/motd": "kit sample\n"}}


def selftest(build):
    """Runs the runner over the sample programs under qemu-arm, for both ABIs."""
    failures = 0
    for abi in ABIS:
        runner = build_program(build, "runner", abi)
        hello = build_program(build, "hello", abi)
        with tempfile.NamedTemporaryFile("w", suffix=".list", delete=False) as f:
            f.write(f"{hello}\n# a comment\n{hello} two words\n/nonexistent\n")
            listing = f.name
        try:
            env = dict(os.environ, RUNNER_INTERP=shutil.which("qemu-arm"))
            out = subprocess.run(["qemu-arm", runner, listing], capture_output=True, text=True,
                                 timeout=60, env=env).stdout
        finally:
            os.unlink(listing)
        want = [f"hello from {hello} with 0 arguments", f"runner: {hello} exit 0",
                f"hello from {hello} with 2 arguments", f"runner: {hello} exit 3",
                "runner: done 3 programs"]
        lines = out.split("\n")
        missing = [w for w in want if w not in lines]
        # The emulator itself reports the missing program: only a result line is checked.
        if not any(line.startswith("runner: /nonexistent exit ") for line in lines):
            missing.append("runner: /nonexistent exit N")
        if missing or lines.count("hello from a thread") != 2:
            failures += 1
            print(f"kit: {abi}: runner output lacks {missing}:\n{out}")
        else:
            print(f"kit: {abi}: runner and sample ran under qemu-arm")
    return failures


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "selftest":
        sys.exit(1 if selftest(os.path.abspath(sys.argv[2])) else 0)
    if len(sys.argv) >= 4 and sys.argv[1] == "sample":
        pack(os.path.abspath(sys.argv[2]), SAMPLE, sys.argv[3])
        return
    sys.exit(__doc__)


if __name__ == "__main__":
    main()
