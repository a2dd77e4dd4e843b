/* SPDX-License-Identifier: GPL-2.0 */
/*
 * System-call numbers the entry code itself knows: the table size, the
 * restart call, and the ARM-private calls from 0xF0000 up.
 */
#ifndef _ASM_ARM_UNISTD_H
#define _ASM_ARM_UNISTD_H

#define NR_syscalls 400
#define __NR_restart_syscall 0

#define __ARM_NR_BASE 0x0f0000
#define __ARM_NR_breakpoint (__ARM_NR_BASE + 1)
#define __ARM_NR_cacheflush (__ARM_NR_BASE + 2)
#define __ARM_NR_usr26 (__ARM_NR_BASE + 3)
#define __ARM_NR_usr32 (__ARM_NR_BASE + 4)
#define __ARM_NR_set_tls (__ARM_NR_BASE + 5)
#define __ARM_NR_get_tls (__ARM_NR_BASE + 6)
/* Private numbers from here up are invalid (SIGILL); below it unassigned (-ENOSYS). */
#define __ARM_NR_INVALID (__ARM_NR_BASE + 0x800)

#endif
