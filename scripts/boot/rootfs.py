#!/usr/bin/env python3
"""The shell image: an initial RAM file system with Debian's static busybox.

It holds /bin/busybox with a link for every applet at the place busybox
itself names (`busybox --list-full`, asked under qemu's user-mode emulator
once per build folder and kept), the directories a system expects, and the
files of scripts/boot/rootfs/ (the /init script, /etc). `make run` boots it.

  rootfs.py BUILD ABI OUT [DEST=SOURCE ...]
      writes the archive to OUT; each DEST=SOURCE adds the file SOURCE of
      the host at DEST in the image
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
FILES = os.path.join(HERE, "rootfs")
DIRS = ["bin", "sbin", "usr/bin", "usr/sbin", "dev", "etc", "proc", "sys", "tmp", "root",
        "mnt", "var", "run"]

_APPLETS_LOCK = threading.Lock()


def busybox(abi):
    return os.path.join(ROOT, "build", "deps", "user", abi, "bin", "busybox")


def applets(build, abi):
    """The applets' install paths ("usr/bin/awk", ...), listed by busybox."""
    with _APPLETS_LOCK:
        cache = os.path.join(build, "guest", "kit", abi, "busybox.applets")
        if not os.path.exists(cache) or os.path.getmtime(cache) < os.path.getmtime(busybox(abi)):
            out = subprocess.run(["qemu-arm", busybox(abi), "--list-full"], check=True,
                                 capture_output=True, text=True, timeout=60).stdout
            os.makedirs(os.path.dirname(cache), exist_ok=True)
            with open(cache + ".tmp", "w") as f:
                f.write(out)
            os.replace(cache + ".tmp", cache)
        with open(cache) as f:
            return [line.strip() for line in f if line.strip()]


def stage_shell_root(build, abi, stage):
    """Fills the folder stage with the shell image's tree."""
    for d in DIRS:
        os.makedirs(os.path.join(stage, d), exist_ok=True)
    shutil.copy(busybox(abi), os.path.join(stage, "bin", "busybox"))
    for path in applets(build, abi):
        if path == "bin/busybox":
            continue
        link = os.path.join(stage, path)
        os.makedirs(os.path.dirname(link), exist_ok=True)
        target = os.path.relpath(os.path.join(stage, "bin", "busybox"), os.path.dirname(link))
        if not os.path.lexists(link):
            os.symlink(target, link)
    for base, _dirs, files in os.walk(FILES):
        for name in files:
            src = os.path.join(base, name)
            dest = os.path.join(stage, os.path.relpath(src, FILES))
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            shutil.copy(src, dest)


def write_cpio(stage, out, fmt="newc"):
    """Packs the folder stage into a cpio archive at out, every file owned by root."""
    names = subprocess.run(["find", "."], cwd=stage, check=True, capture_output=True,
                           text=True).stdout.split("\n")
    names = "\n".join(sorted(n[2:] for n in names if n.startswith("./"))) + "\n"
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out + ".tmp", "wb") as f:
        subprocess.run(["cpio", "--quiet", "-o", "-H", fmt, "-R", "0:0"], cwd=stage,
                       input=names.encode(), stdout=f, check=True)
    os.replace(out + ".tmp", out)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    build, abi, out = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    stage = tempfile.mkdtemp(prefix="norva-rootfs-")
    try:
        stage_shell_root(build, abi, stage)
        for extra in sys.argv[4:]:
            dest, src = extra.split("=", 1)
            path = os.path.join(stage, dest.lstrip("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copy(src, path)
        write_cpio(stage, out)
    finally:
        shutil.rmtree(stage)


if __name__ == "__main__":
    main()
