/* SPDX-License-Identifier: GPL-2.0 */
/* What the boot CPU can do, as user space is told (auxiliary vector, /proc/cpuinfo). */
#ifndef __ASMARM_HWCAP_H
#define __ASMARM_HWCAP_H

#include <norva/compiler.h>
#include <uapi/asm/hwcap.h>

__BEGIN_DECLS

extern unsigned int elf_hwcap, elf_hwcap2;
/* The record's ELF name and the endianness letter ("v7l"). */
extern char elf_platform[];
/* Names of the bits, indexed by bit number; NULL-terminated. */
extern const char *hwcap_str[];
extern const char *hwcap2_str[];

__END_DECLS

#define ELF_HWCAP (elf_hwcap)
#define ELF_HWCAP2 (elf_hwcap2)

#endif
