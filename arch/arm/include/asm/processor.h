/* SPDX-License-Identifier: GPL-2.0 */
/* The per-task processor state that is not in thread_info. */
#ifndef _ASM_ARM_PROCESSOR_H
#define _ASM_ARM_PROCESSOR_H

/*
 * The last fault the task took: its address, the trap number (14 for an
 * abort, 6 for an undefined instruction, 0 for a bad system call) and the
 * fault status or error code.
 */
struct perf_event;

/* A tracer's hardware breakpoints: slots 0-15 breakpoints, 16-31 watchpoints. */
struct debug_info {
	struct perf_event *hbp[32];
};

struct thread_struct {
	unsigned long address;
	unsigned long trap_no;
	unsigned long error_code;
	struct debug_info debug;
};

struct pt_regs;

#ifdef __cplusplus
extern "C" {
#endif
/*
 * Exec: the new program's first user registers: all cleared, user mode
 * (Thumb when the entry's bit 0 asks and the processor has it), pc and sp.
 */
void start_thread(struct pt_regs *regs, unsigned long pc, unsigned long sp);
#ifdef __cplusplus
}
#endif

#endif
