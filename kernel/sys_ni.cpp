// SPDX-License-Identifier: GPL-2.0
/*
 * sys_ni_syscall, and a weak alias of it for every entry of the system-call
 * table: a subsystem that defines sys_<name> replaces its alias at link
 * time, so its slot is filled without touching the table.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/syscalls.h>

extern "C" long sys_ni_syscall(void)
{
	return -ENOSYS;
}

#define COND_SYSCALL(name) \
	asm(".weak " #name "\n\t.type " #name ", %function\n\t.set " #name ", sys_ni_syscall");
#define __SYSCALL(nr, name) COND_SYSCALL(sys_##name)
#define __SYSCALL_NI(nr)
#include <asm/syscall_table.h>

/* The calls the ARM wrappers hand on to. */
COND_SYSCALL(sys_mmap_pgoff)
COND_SYSCALL(ksys_fadvise64_64)
COND_SYSCALL(sys_sigreturn)
COND_SYSCALL(sys_rt_sigreturn)
COND_SYSCALL(sys_statfs64)
COND_SYSCALL(sys_fstatfs64)
