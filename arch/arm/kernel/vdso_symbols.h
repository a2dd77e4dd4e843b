/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Internal to the vDSO set-up: finding the library's sections and removing
 * the name of one of its dynamic symbols, on the image in memory.
 */
#ifndef __ARM_KERNEL_VDSO_SYMBOLS_H
#define __ARM_KERNEL_VDSO_SYMBOLS_H

#include <norva/compiler.h>

struct elf32_hdr;
struct elf32_sym;

__BEGIN_DECLS

/* The section of the image called name, its size in *size; NULL and 0 when absent. */
void *find_section(const struct elf32_hdr *ehdr, const char *name, unsigned long *size);

/*
 * Clears the name of the first dynamic symbol called name, a version suffix
 * ("@...") ignored, so the C library finds no such function in the vDSO.
 */
void vdso_nullpatch_one(struct elf32_sym *dynsym, unsigned long dynsymsize, const char *dynstr,
			const char *name);

__END_DECLS

#endif
