/* SPDX-License-Identifier: GPL-2.0 */
/* kcmp: comparing the kernel resources of two processes without showing their addresses. */
#ifndef _NORVA_KCMP_H
#define _NORVA_KCMP_H

#include <norva/compiler.h>
#include <norva/types.h>

enum kcmp_type {
	KCMP_FILE,
	KCMP_VM,
	KCMP_FILES,
	KCMP_FS,
	KCMP_SIGHAND,
	KCMP_IO,
	KCMP_SYSVSEM,
	KCMP_EPOLL_TFD,
	KCMP_TYPES,
};

/* The slot KCMP_EPOLL_TFD reads at idx2. */
struct kcmp_epoll_slot {
	u32 efd;
	u32 tfd;
	u32 toff;
};
static_assert(sizeof(struct kcmp_epoll_slot) == 12);

__BEGIN_DECLS
/*
 * 0 when the two processes share the resource; else 1 or 2, an order that
 * stays the same until reboot but is not the order of kernel addresses.
 */
long sys_kcmp(pid_t pid1, pid_t pid2, int type, unsigned long idx1, unsigned long idx2);
__END_DECLS

#endif
