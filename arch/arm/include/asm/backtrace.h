/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The frame-pointer call-chain walker and the two printers it calls for
 * each frame. A frame is the one the function prologue
 *	mov ip, sp; [stmfd sp!, {r0-r3};] stmfd sp!, {..., fp, ip, lr, pc}; sub fp, ip, #4
 * builds: fp points at the saved pc, with the saved lr, sp and fp below it.
 */
#ifndef _ASM_ARM_BACKTRACE_H
#define _ASM_ARM_BACKTRACE_H

#include <norva/compiler.h>

__BEGIN_DECLS
/*
 * Prints the call chain from frame pointer fp; mode is the processor mode
 * of the context (bit 4 clear: a 26-bit mode, whose pc values are masked).
 * A frame that does not lie above the previous one, or that cannot be read,
 * ends the walk with "Backtrace aborted due to bad frame pointer <%p>".
 */
void c_backtrace(unsigned long fp, int mode);
/* One frame: the function entry where, its caller's return address from, the frame. */
void dump_backtrace_entry(unsigned long where, unsigned long from, unsigned long frame);
/* The registers of a store-multiple's list r10..r0, read downwards from stack. */
void dump_backtrace_stm(u32 *stack, u32 instruction);
struct pt_regs;
struct task_struct;
/* Words of [bottom, top) in 32-byte lines, unreadable ones as "????????". */
void dump_mem(const char *lvl, const char *str, unsigned long bottom, unsigned long top);
/* The frame-pointer backtrace from regs, or of tsk (current when NULL). */
void dump_backtrace(struct pt_regs *regs, struct task_struct *tsk);
__END_DECLS

#endif
