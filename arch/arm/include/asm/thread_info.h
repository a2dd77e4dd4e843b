/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The per-thread record at the lowest address of each thread's 8 KiB kernel
 * stack, found by rounding the stack pointer down. The context-switch
 * fields (cpu_context, TLS, coprocessor state) join when threads switch.
 */
#ifndef _ASM_ARM_THREAD_INFO_H
#define _ASM_ARM_THREAD_INFO_H

#define THREAD_SIZE_ORDER 1
#define THREAD_SIZE 8192
#define THREAD_START_SP (THREAD_SIZE - 8)

#ifndef __ASSEMBLY__
#include <norva/compiler.h>
#include <norva/types.h>

struct task_struct;

/* Address limits: user threads may touch addresses below USER_DS. */
#define USER_DS 0xBF000000UL
#define KERNEL_DS 0x00000000UL

struct thread_info {
	unsigned long flags;      /* low-level work flags */
	int preempt_count;        /* 0 preemptible, > 0 not, < 0 a bug */
	unsigned long addr_limit; /* highest user address + 1; KERNEL_DS: all */
	struct task_struct *task; /* the owning task */
	u32 cpu;                  /* the CPU it runs on */
};

union thread_union {
	struct thread_info thread_info;
	unsigned long stack[THREAD_SIZE / sizeof(long)];
};

__BEGIN_DECLS
extern union thread_union init_thread_union;
__END_DECLS

static inline struct thread_info *current_thread_info(void)
{
	unsigned long sp;
#ifdef NORVA_HOST
	sp = (unsigned long)&init_thread_union;
#else
	__asm__("mov %0, sp" : "=r"(sp));
#endif
	return (struct thread_info *)(sp & ~(unsigned long)(THREAD_SIZE - 1));
}
#endif /* !__ASSEMBLY__ */

#endif
