/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Protection changes of kernel pages in the module and vmalloc areas
 * (write-protecting module text and similar images). Each returns 0, or
 * -EINVAL when the range is not wholly inside one of those areas (the
 * linear map's permissions are fixed at start-up), or -ENOMEM when a
 * missing page table could not be allocated.
 */
#ifndef _ASM_ARM_SET_MEMORY_H
#define _ASM_ARM_SET_MEMORY_H

#include <norva/compiler.h>

__BEGIN_DECLS
int set_memory_ro(unsigned long addr, int numpages);
int set_memory_rw(unsigned long addr, int numpages);
int set_memory_x(unsigned long addr, int numpages);
int set_memory_nx(unsigned long addr, int numpages);
__END_DECLS

#endif /* _ASM_ARM_SET_MEMORY_H */
