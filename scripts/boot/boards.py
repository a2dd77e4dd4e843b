#!/usr/bin/env python3
"""The emulated boards the kernel boots on, and where things go in their RAM.

usage: boards.py stub-addr BOARD     prints the boot stub's load address
"""
import sys

# The kernel image sits TEXT_OFFSET above the start of RAM.
TEXT_OFFSET = 0x208000
# The boot stub and its parameter words, below the initial page tables.
STUB_OFFSET = 0x200000
PARAMS_OFFSET = STUB_OFFSET + 0x100

BOARDS = {
    "virt": {
        "machine": "virt,highmem=off",
        "hyp_machine": "virt,highmem=off,virtualization=on",
        # With the virtualization extensions qemu answers PSCI calls on SMC, not HVC.
        "hyp_psci_node": "psci",
        "cpu": "cortex-a15",
        "ram": 0x40000000,
        "dts": "virt.dts",
        "memory_node": "memory@40000000",
        "cells": 2,
        # Secondary CPUs start through PSCI: the boot tree lists as many as qemu has.
        "smp": True,
    },
    "vexpress-a15": {
        "machine": "vexpress-a15",
        "hyp_machine": None,
        "cpu": None,
        "ram": 0x80000000,
        "dts": "vexpress-a15.dts",
        "memory_node": "memory@80000000",
        "cells": 1,
        "env": {"QEMU_AUDIO_DRV": "none"},
    },
    # The same board with a tree lacking the generic timer: the SP804
    # timers are the only clock-event devices.
    "vexpress-a15-sp804": {
        "machine": "vexpress-a15",
        "hyp_machine": None,
        "cpu": None,
        "ram": 0x80000000,
        "dts": "vexpress-a15-sp804.dts",
        "memory_node": "memory@80000000",
        "cells": 1,
        "env": {"QEMU_AUDIO_DRV": "none"},
        "stub_board": "vexpress-a15",
    },
    # A Cortex-A9 board: a processor without LPAE, on which the kernel must
    # stop before printing anything.
    "vexpress-a9": {
        "machine": "vexpress-a9",
        "hyp_machine": None,
        "cpu": "cortex-a9",
        "ram": 0x60000000,
        "dts": "vexpress-a15.dts",
        "memory_node": "memory@80000000",
        "cells": 1,
        "env": {"QEMU_AUDIO_DRV": "none"},
        "stub_board": "vexpress-a9",
    },
}


def board(name):
    try:
        return BOARDS[name]
    except KeyError:
        sys.exit(f"unknown board {name!r}: one of {', '.join(BOARDS)}")


def stub_addr(name):
    return board(name)["ram"] + STUB_OFFSET


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "stub-addr":
        print(hex(stub_addr(sys.argv[2])))
    else:
        sys.exit(__doc__)
