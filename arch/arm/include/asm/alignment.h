/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The alignment-fault fixup: its counters and user mode (shown and set
 * through /proc/cpu/alignment), the fault handler and its byte accesses.
 */
#ifndef _ASM_ARM_ALIGNMENT_H
#define _ASM_ARM_ALIGNMENT_H

#include <norva/compiler.h>
#include <norva/types.h>

/* ai_usermode bits: what a user program's alignment fault does. */
#define UM_WARN (1 << 0)
#define UM_FIXUP (1 << 1)
#define UM_SIGNAL (1 << 2)

/* The long-descriptor fault status of an alignment fault. */
#define FAULT_CODE_ALIGNMENT 33

struct file;
struct pt_regs;
struct seq_file;

__BEGIN_DECLS
extern unsigned long ai_user, ai_sys, ai_skipped, ai_half, ai_word, ai_dword, ai_multi;
extern void *ai_sys_last_pc;
extern int ai_usermode;
/* The control register value of the ignore mode: cr_alignment without the check. */
extern unsigned long cr_no_alignment;

/* The status-33 handler: 0 when handled or signalled, 1 when the instruction is not handled. */
int do_alignment(unsigned long addr, unsigned int fsr, struct pt_regs *regs);
/* The mode that applies on this processor (fix up added where ignoring is unsafe). */
int safe_usermode(int new_usermode, bool warn);
/* The ARM equivalent of a 16-bit Thumb load/store (0xdeadc0de when none). */
u32 thumb2arm(u16 tinstr);
/* /proc/cpu/alignment: the counters and the mode; a digit 0-5 sets the mode. */
int alignment_proc_show(struct seq_file *m, void *v);
ssize_t alignment_proc_write(struct file *file, const char __user *buffer, size_t count,
			     loff_t *pos);
int alignment_init(void);

/*
 * Byte accesses that survive a fault: 0, or -EFAULT. The _user forms use
 * the unprivileged instructions, so the access is checked as the user's.
 */
int ai_load_byte(unsigned long addr, u8 *val);
int ai_store_byte(unsigned long addr, u8 val);
int ai_load_byte_user(unsigned long addr, u8 *val);
int ai_store_byte_user(unsigned long addr, u8 val);
__END_DECLS

#endif
