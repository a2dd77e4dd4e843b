/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The per-thread record at the lowest address of each thread's 8 KiB kernel
 * stack, found by rounding the stack pointer down. The registers a context
 * switch keeps (cpu_context) and the two user thread-ID registers (tp_value)
 * live here, followed by the floating-point state: the emulator's or
 * iWMMXt's (fpstate), the VFP register file (vfpstate) and ThumbEE's base.
 */
#ifndef _ASM_ARM_THREAD_INFO_H
#define _ASM_ARM_THREAD_INFO_H

#define THREAD_SIZE_ORDER 1
#define THREAD_SIZE 8192
#define THREAD_START_SP (THREAD_SIZE - 8)

/* Thread flags (bit numbers of thread_info.flags). */
#define TIF_SIGPENDING 0      /* a signal is pending */
#define TIF_NEED_RESCHED 1    /* reschedule before returning */
#define TIF_NOTIFY_RESUME 2   /* callback before returning to user mode */
#define TIF_UPROBE 3
#define TIF_SYSCALL_TRACE 4
#define TIF_SYSCALL_AUDIT 5
#define TIF_SYSCALL_TRACEPOINT 6
#define TIF_SECCOMP 7
#define TIF_USING_IWMMXT 17
#define TIF_RESTORE_SIGMASK 20

#define _TIF_SIGPENDING (1 << TIF_SIGPENDING)
#define _TIF_NEED_RESCHED (1 << TIF_NEED_RESCHED)
#define _TIF_NOTIFY_RESUME (1 << TIF_NOTIFY_RESUME)
#define _TIF_UPROBE (1 << TIF_UPROBE)
/* Work the return to user mode does first: signals, reschedule, notify-resume, uprobe. */
#define _TIF_WORK_MASK 0x0F
/* Work around a system call: trace, audit, tracepoint, seccomp. */
#define _TIF_SYSCALL_WORK 0xF0

/* The assembly's offsets (TI_*) come from the structure itself. */
#ifdef __ASSEMBLY__
#include <asm/asm-offsets.h>
#endif

/* Thread notifier events; the data is the thread_info concerned. */
#define THREAD_NOTIFY_FLUSH 0
#define THREAD_NOTIFY_EXIT 1
#define THREAD_NOTIFY_SWITCH 2
#define THREAD_NOTIFY_COPY 3

#ifndef __ASSEMBLY__
#include <norva/compiler.h>
#include <norva/types.h>

struct task_struct;

/* Address limits: user threads may touch addresses below USER_DS. */
#define USER_DS 0xBF000000UL
#define KERNEL_DS 0x00000000UL

/* Callee-saved registers of a switched-out thread, in the order stored. */
struct cpu_context_save {
	u32 r4;
	u32 r5;
	u32 r6;
	u32 r7;
	u32 r8;
	u32 r9;
	u32 sl;
	u32 fp;
	u32 sp;
	u32 pc;
	u32 extra[2]; /* unused */
};

/* The floating-point emulator's state, or iWMMXt's: 152 bytes. */
struct fp_hard_struct {
	unsigned int save[34];
};

struct fp_soft_struct {
	unsigned int save[35];
};

struct iwmmxt_struct {
	unsigned int save[38];
};

union fp_state {
	struct fp_hard_struct hard;
	struct fp_soft_struct soft;
	struct iwmmxt_struct iwmmxt;
};

/* The VFP register file and control registers: 280 bytes. */
struct vfp_hard_struct {
	u64 fpregs[32] __aligned(8);
	u32 fpexc;
	u32 fpscr;
	u32 fpinst;
	u32 fpinst2;
	u32 cpu; /* the CPU whose registers hold this state (SMP) */
};

union vfp_state {
	struct vfp_hard_struct hard;
};

struct thread_info {
	unsigned long flags;      /* low-level work flags (TIF_*) */
	int preempt_count;        /* 0 preemptible, > 0 not, < 0 a bug */
	unsigned long addr_limit; /* highest user address + 1; KERNEL_DS: all */
	struct task_struct *task; /* the owning task */
	u32 cpu;                  /* the CPU it runs on */
	u32 cpu_domain;           /* domain-access value (not used) */
	struct cpu_context_save cpu_context; /* saved by __switch_to */
	u32 syscall;              /* system-call number, for tracers */
	u8 used_cp[16];           /* coprocessors the thread has touched */
	unsigned long tp_value[2]; /* TPIDRURO, TPIDRURW */
	union fp_state fpstate __aligned(4);
	union vfp_state vfpstate;
	unsigned long thumbee_state; /* ThumbEE handler base */
};

union thread_union {
	struct thread_info thread_info;
	unsigned long stack[THREAD_SIZE / sizeof(long)];
};

__BEGIN_DECLS
extern union thread_union init_thread_union;
__END_DECLS

#ifdef NORVA_HOST
/*
 * Host tests: each host thread is a CPU, running the task whose record this
 * points at (the test's context-switch double moves it).
 */
inline thread_local struct thread_info *host_current_thread_info = &init_thread_union.thread_info;
#endif

static inline struct thread_info *current_thread_info(void)
{
#ifdef NORVA_HOST
	return host_current_thread_info;
#else
	unsigned long sp;
	__asm__("mov %0, sp" : "=r"(sp));
	return (struct thread_info *)(sp & ~(unsigned long)(THREAD_SIZE - 1));
#endif
}
#endif /* !__ASSEMBLY__ */

#endif
