/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The vDSO: a small shared library mapped after the signal page of every
 * process ("[vvar]" data page, then "[vdso]" code), whose time functions
 * read the kernel's clock without a system call.
 */
#ifndef __ASM_VDSO_H
#define __ASM_VDSO_H

#include <norva/compiler.h>

struct mm_struct;

__BEGIN_DECLS
/* The library image in the kernel's data, whole pages. */
extern char vdso_start[], vdso_end[];
/* Pages of the data page and the library together; 0 while there is no vDSO. */
extern unsigned int vdso_total_pages;
/*
 * Maps the vDSO at addr (mmap_sem held for writing) and records the
 * library's address in mm; a failure leaves mm without one.
 */
void arm_install_vdso(struct mm_struct *mm, unsigned long addr);
/* Publishes the system time zone to the data page. */
void update_vsyscall_tz(void);
__END_DECLS

#endif
