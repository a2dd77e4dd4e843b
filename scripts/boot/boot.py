#!/usr/bin/env python3
"""Boots vmnorva on a qemu board the way a boot loader would.

It writes the board's device tree with the memory size, the command line
("bootargs") and the initial RAM file system ("norva,initrd-start",
"norva,initrd-end") filled in, places the raw image at RAM + 0x208000, the
tree and the initrd above the kernel's end, and starts the boot stub, which
enters the image with r1 = machine number and r2 = boot-data address.

Boot data can also be a tag list, nothing (r2 = 0) or a corrupt blob, for
the tests of those paths.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import boards  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAGE_OFFSET = 0xC0000000
MACHINE_NUMBER = 0xFFFFFFFF  # every machine descriptor of a DT kernel
DEFAULT_CMDLINE = "earlycon"

ATAG_NONE, ATAG_CORE, ATAG_MEM, ATAG_INITRD2, ATAG_CMDLINE = (
    0x00000000, 0x54410001, 0x54410002, 0x54420005, 0x54410009)


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper()
    if text[-1] in units:
        return int(text[:-1]) * units[text[-1]]
    return int(text)


def align_up(x, a):
    return (x + a - 1) & ~(a - 1)


def kernel_end(build):
    """Physical offset of the kernel's end (_end, BSS included) from RAM."""
    out = subprocess.run(["arm-none-eabi-nm", os.path.join(build, "vmnorva")],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == "_end":
            return int(parts[0], 16) - PAGE_OFFSET
    sys.exit("boot: vmnorva has no _end symbol")


def cells(value, n):
    if n == 1:
        return f"0x{value:x}"
    return f"0x{value >> 32:x} 0x{value & 0xffffffff:x}"


def dts_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def cpu_nodes(cpus):
    """The device tree's CPUs beyond the first (which the board's tree has),
    each in the cluster of the cpu-map; PSCI starts them."""
    if cpus <= 1:
        return ""
    out = ["\tcpus {", "\t\tcpu-map { socket0 { cluster0 {"]
    out += [f"\t\t\tcore{i} {{ cpu = <&cpu{i}>; }};" for i in range(cpus)]
    out.append("\t\t}; }; };")
    out.append("\t\tcpu0: cpu@0 { enable-method = \"psci\"; };")
    for i in range(1, cpus):
        out.append(f'\t\tcpu{i}: cpu@{i} {{ device_type = "cpu"; compatible = "arm,cortex-a15"; '
                   f'reg = <{i}>; enable-method = "psci"; }};')
    out.append("\t};")
    return "\n".join(out) + "\n"


def write_dtb(work, b, mem, cmdline, initrd_range, mode="svc", cpus=1):
    dts = os.path.join(ROOT, "arch/arm/boot/dts", b["dts"])
    n = b["cells"]
    chosen = [f"\t\tbootargs = {dts_string(cmdline)};",
              # Boot loaders hand the kernel some randomness to seed from.
              "\t\trng-seed = [" + os.urandom(32).hex() + "];"]
    if initrd_range:
        start, end = initrd_range
        chosen.append(f"\t\tnorva,initrd-start = <{cells(start, n)}>;")
        chosen.append(f"\t\tnorva,initrd-end = <{cells(end, n)}>;")
    src = os.path.join(work, "boot.dts")
    with open(src, "w") as f:
        f.write(f'/include/ "{dts}"\n/ {{\n')
        f.write(f"\t{b['memory_node']} {{\n\t\treg = <{cells(b['ram'], n)} {cells(mem, n)}>;\n\t}};\n")
        if mode == "hyp" and b.get("hyp_psci_node"):
            f.write(f"\t{b['hyp_psci_node']} {{\n\t\tmethod = \"smc\";\n\t}};\n")
        f.write(cpu_nodes(cpus))
        f.write("\tchosen {\n" + "\n".join(chosen) + "\n\t};\n};\n")
    out = os.path.join(work, "boot.dtb")
    subprocess.run(["dtc", "-q", "-I", "dts", "-O", "dtb", "-o", out, src], check=True)
    return out


def tag(tag_id, payload=b""):
    assert len(payload) % 4 == 0
    return struct.pack("<II", 2 + len(payload) // 4, tag_id) + payload


def write_atags(work, b, mem, cmdline, initrd_range):
    blob = tag(ATAG_CORE, struct.pack("<III", 1, 4096, 0))
    blob += tag(ATAG_MEM, struct.pack("<II", mem, b["ram"]))
    if initrd_range:
        start, end = initrd_range
        blob += tag(ATAG_INITRD2, struct.pack("<II", start, end - start))
    text = cmdline.encode() + b"\0"
    blob += tag(ATAG_CMDLINE, text + b"\0" * (align_up(len(text), 4) - len(text)))
    blob += struct.pack("<II", 0, ATAG_NONE)
    out = os.path.join(work, "atags.bin")
    with open(out, "wb") as f:
        f.write(blob)
    return out


def qemu_command(build, board_name, mem_text="256M", mode="svc", cmdline=DEFAULT_CMDLINE,
                 boot_data="dtb", initrd=None, cpu=None, work=None, extra=(), cpus=1):
    """Returns (argv, env) of a qemu run that boots the image."""
    b = boards.board(board_name)
    # Only boards that can start secondary CPUs get more than one.
    if not b.get("smp"):
        cpus = 1
    work = work or tempfile.mkdtemp(prefix="norva-boot-")
    mem = parse_size(mem_text)
    ram = b["ram"]
    image = os.path.join(build, "Image")
    stub = os.path.join(build, "boot", f"stub-{b.get('stub_board', board_name)}.elf")

    # Boot data and initrd go above the kernel's end, 1 MiB aligned.
    data_addr = ram + align_up(kernel_end(build) + (1 << 20), 1 << 20)
    initrd_range = None
    if initrd:
        start = data_addr + (1 << 20)
        initrd_range = (start, start + os.path.getsize(initrd))

    if boot_data == "dtb":
        blob = write_dtb(work, b, mem, cmdline, initrd_range, mode, cpus)
    elif boot_data == "atags":
        blob = write_atags(work, b, mem, cmdline, initrd_range)
    elif boot_data == "corrupt":
        blob = os.path.join(work, "corrupt.bin")
        with open(blob, "wb") as f:
            f.write(b"\xde\xad\xbe\xef" * 64)
    elif boot_data == "none":
        blob = None
    else:
        sys.exit(f"boot: unknown boot data {boot_data!r}")

    params = os.path.join(work, "params.bin")
    with open(params, "wb") as f:
        f.write(struct.pack("<III", MACHINE_NUMBER, data_addr if blob else 0,
                            ram + boards.TEXT_OFFSET))

    machine = b["hyp_machine"] if mode == "hyp" else b["machine"]
    if machine is None:
        sys.exit(f"boot: board {board_name} cannot start in HYP mode")
    argv = ["qemu-system-arm", "-M", machine, "-m", mem_text, "-smp", str(cpus), "-no-reboot",
            "-kernel", stub,
            "-device", f"loader,file={params},addr=0x{ram + boards.PARAMS_OFFSET:x},force-raw=on",
            "-device", f"loader,file={image},addr=0x{ram + boards.TEXT_OFFSET:x},force-raw=on"]
    if cpu or b["cpu"]:
        argv += ["-cpu", cpu or b["cpu"]]
    if blob:
        argv += ["-device", f"loader,file={blob},addr=0x{data_addr:x},force-raw=on"]
    if initrd:
        argv += ["-device", f"loader,file={initrd},addr=0x{initrd_range[0]:x},force-raw=on"]
    argv += list(extra)
    env = dict(os.environ)
    env.update(b.get("env", {}))
    return argv, env


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--board", default="virt", choices=sorted(boards.BOARDS))
    ap.add_argument("--mem", default="256M")
    ap.add_argument("--mode", default="svc", choices=["svc", "hyp"])
    ap.add_argument("--cmdline", default="")
    ap.add_argument("--boot-data", default="dtb", choices=["dtb", "atags", "none", "corrupt"])
    ap.add_argument("--initrd")
    ap.add_argument("--cpu")
    ap.add_argument("--cpus", type=int, default=1, help="number of CPUs (qemu -smp)")
    args = ap.parse_args()
    cmdline = " ".join(filter(None, [DEFAULT_CMDLINE, args.cmdline]))
    argv, env = qemu_command(args.build, args.board, args.mem, args.mode, cmdline,
                             args.boot_data, args.initrd, args.cpu,
                             extra=["-nographic", "-serial", "mon:stdio"], cpus=args.cpus)
    print("boot: " + " ".join(argv), file=sys.stderr)
    print("boot: quit with Ctrl-A X", file=sys.stderr)
    os.execvpe(argv[0], argv, env)


if __name__ == "__main__":
    main()
