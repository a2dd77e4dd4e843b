/* SPDX-License-Identifier: GPL-2.0 */
/* The per-task processor state that is not in thread_info. */
#ifndef _ASM_ARM_PROCESSOR_H
#define _ASM_ARM_PROCESSOR_H

/*
 * The last fault the task took: its address, the trap number (14 for an
 * abort, 6 for an undefined instruction, 0 for a bad system call) and the
 * fault status or error code.
 */
struct thread_struct {
	unsigned long address;
	unsigned long trap_no;
	unsigned long error_code;
};

#endif
