/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The vDSO: a small shared object mapped after the signal page of every
 * process ("[vvar]" data page, then "[vdso]" code), whose time functions
 * read the kernel's clock without a system call.
 */
#ifndef __ASM_VDSO_H
#define __ASM_VDSO_H

#include <norva/compiler.h>

struct mm_struct;

__BEGIN_DECLS
/* Pages of the data page and the image together; 0 when there is no vDSO. */
extern unsigned int vdso_total_pages;
/* Maps the vDSO at addr (mmap_sem held for writing); a failure leaves mm without one. */
void arm_install_vdso(struct mm_struct *mm, unsigned long addr);
__END_DECLS

#endif
