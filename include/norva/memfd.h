/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Memory file descriptors: memfd_create and the seal word of a shared
 * memory or huge-page file (the fcntl side is memfd_fcntl, <norva/fcntl.h>).
 */
#ifndef _NORVA_MEMFD_H
#define _NORVA_MEMFD_H

#include <norva/compiler.h>
#include <uapi/norva/memfd.h>

struct file;

__BEGIN_DECLS
/* The seal word of a shmem or hugetlbfs file; NULL for any other file. */
unsigned int *memfd_file_seals_ptr(struct file *file);
long sys_memfd_create(const char __user *uname, unsigned int flags);
__END_DECLS

#endif
