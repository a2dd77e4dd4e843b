/* SPDX-License-Identifier: GPL-2.0 */
/*
 * sys_call_table: one word per system call, the entry's address. The
 * assembler checks that every line of the list lands in the slot its
 * number names and that the table ends at NR_syscalls.
 */
#include <norva/linkage.h>
#include <asm/unistd.h>

#define __SYSCALL(nr, name)                                         \
	.if (. - sys_call_table) != ((nr) * 4);                     \
	.error "system call nr is out of order";                    \
	.endif;                                                     \
	.long sys_##name
#define __SYSCALL_NI(nr) __SYSCALL(nr, ni_syscall)

	.section .rodata.sys_call_table, "a"
	.align	5
	.globl	sys_call_table
	.type	sys_call_table, %object
sys_call_table:
#include <asm/syscall_table.h>
	.if (. - sys_call_table) != (NR_syscalls * 4)
	.error "sys_call_table must have NR_syscalls slots"
	.endif
	.size	sys_call_table, . - sys_call_table
