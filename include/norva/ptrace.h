/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Process tracing: the request numbers, the tracing word of a task, the
 * events a tracer may ask for, the links between tracer and tracee, and
 * the access rule that other subsystems check.
 */
#ifndef _NORVA_PTRACE_H
#define _NORVA_PTRACE_H

#include <norva/compiler.h>
#include <norva/security.h>
#include <norva/types.h>

struct task_struct;
struct cred;
struct list_head;
struct kernel_siginfo;

/* Requests. */
#define PTRACE_TRACEME 0
#define PTRACE_PEEKTEXT 1
#define PTRACE_PEEKDATA 2
#define PTRACE_PEEKUSR 3
#define PTRACE_POKETEXT 4
#define PTRACE_POKEDATA 5
#define PTRACE_POKEUSR 6
#define PTRACE_CONT 7
#define PTRACE_KILL 8
#define PTRACE_SINGLESTEP 9
#define PTRACE_ATTACH 16
#define PTRACE_DETACH 17
#define PTRACE_OLDSETOPTIONS 21
#define PTRACE_SYSCALL 24
#define PTRACE_SETOPTIONS 0x4200
#define PTRACE_GETEVENTMSG 0x4201
#define PTRACE_GETSIGINFO 0x4202
#define PTRACE_SETSIGINFO 0x4203
#define PTRACE_GETREGSET 0x4204
#define PTRACE_SETREGSET 0x4205
#define PTRACE_SEIZE 0x4206
#define PTRACE_INTERRUPT 0x4207
#define PTRACE_LISTEN 0x4208
#define PTRACE_PEEKSIGINFO 0x4209
#define PTRACE_GETSIGMASK 0x420a
#define PTRACE_SETSIGMASK 0x420b
#define PTRACE_SECCOMP_GET_FILTER 0x420c
#define PTRACE_SECCOMP_GET_METADATA 0x420d

/* Events: option bit e asks for event e; its stop code is (e << 8) | SIGTRAP. */
#define PTRACE_EVENT_FORK 1
#define PTRACE_EVENT_VFORK 2
#define PTRACE_EVENT_CLONE 3
#define PTRACE_EVENT_EXEC 4
#define PTRACE_EVENT_VFORK_DONE 5
#define PTRACE_EVENT_EXIT 6
#define PTRACE_EVENT_SECCOMP 7
#define PTRACE_EVENT_STOP 128

/* Options. */
#define PTRACE_O_TRACESYSGOOD 1
#define PTRACE_O_TRACEFORK (1 << PTRACE_EVENT_FORK)
#define PTRACE_O_TRACEVFORK (1 << PTRACE_EVENT_VFORK)
#define PTRACE_O_TRACECLONE (1 << PTRACE_EVENT_CLONE)
#define PTRACE_O_TRACEEXEC (1 << PTRACE_EVENT_EXEC)
#define PTRACE_O_TRACEVFORKDONE (1 << PTRACE_EVENT_VFORK_DONE)
#define PTRACE_O_TRACEEXIT (1 << PTRACE_EVENT_EXIT)
#define PTRACE_O_TRACESECCOMP (1 << PTRACE_EVENT_SECCOMP)
#define PTRACE_O_EXITKILL (1 << 20)
#define PTRACE_O_SUSPEND_SECCOMP (1 << 21)
#define PTRACE_O_MASK (0xff | PTRACE_O_EXITKILL | PTRACE_O_SUSPEND_SECCOMP)

/* The tracing word (task_struct.ptrace): option bit n is word bit n + 3. */
#define PT_PTRACED 0x00000001
#define PT_SEIZED 0x00010000
#define PT_OPT_FLAG_SHIFT 3
#define PT_EVENT_FLAG(event) (1U << (PT_OPT_FLAG_SHIFT + (event)))
#define PT_TRACESYSGOOD PT_EVENT_FLAG(0)
#define PT_EXITKILL (PTRACE_O_EXITKILL << PT_OPT_FLAG_SHIFT)
#define PT_SUSPEND_SECCOMP (PTRACE_O_SUSPEND_SECCOMP << PT_OPT_FLAG_SHIFT)

/* PEEKSIGINFO: read the group's queue instead of the thread's. */
#define PTRACE_PEEKSIGINFO_SHARED 1

#define PTRACE_MODE_READ_FSCREDS (PTRACE_MODE_READ | PTRACE_MODE_FSCREDS)
#define PTRACE_MODE_READ_REALCREDS (PTRACE_MODE_READ | PTRACE_MODE_REALCREDS)
#define PTRACE_MODE_ATTACH_FSCREDS (PTRACE_MODE_ATTACH | PTRACE_MODE_FSCREDS)
#define PTRACE_MODE_ATTACH_REALCREDS (PTRACE_MODE_ATTACH | PTRACE_MODE_REALCREDS)

/* The PEEKSIGINFO arguments. */
struct ptrace_peeksiginfo_args {
	u64 off;
	u32 flags;
	s32 nr;
};
static_assert(sizeof(struct ptrace_peeksiginfo_args) == 16);

__BEGIN_DECLS
/* Whether the caller may inspect (READ) or control (ATTACH) task. */
bool ptrace_may_access(struct task_struct *task, unsigned int mode);
/* The same rule as 0 or -EPERM; the task's alloc_lock held. */
int __ptrace_may_access(struct task_struct *task, unsigned int mode);

/* Links child to new_parent as its tracer (tasklist_lock held for writing). */
void __ptrace_link(struct task_struct *child, struct task_struct *new_parent, const struct cred *ptracer_cred);
/* Ends child's tracing, giving it back to its real parent (tasklist_lock held for writing). */
void __ptrace_unlink(struct task_struct *child);
/* Detaches every tracee of the exiting tracer; tracees to release go on dead. */
void exit_ptrace(struct task_struct *tracer, struct list_head *dead);
/* A new task's tracing state: inherited from current's tracer when ptrace is set. */
void ptrace_init_task(struct task_struct *child, bool ptrace);
/* A task being released stops being traced (tasklist_lock held for writing). */
void ptrace_release_task(struct task_struct *task);

/* Stops current for its tracer with (event << 8) | SIGTRAP when it asked for event. */
void ptrace_event(int event, unsigned long message);
/* ptrace_event with the PID of pid as the tracer sees it. */
void ptrace_event_pid(int event, struct pid *pid);
/* The event stop itself: exit_code is SIGTRAP with the event in bits 8-15. */
void ptrace_notify(int exit_code);
/* Whether current's tracer asked for event. */
bool ptrace_event_enabled(struct task_struct *task, int event);

/* The generic requests; the architecture passes the ones it does not know. */
long ptrace_request(struct task_struct *child, long request, unsigned long addr, unsigned long data);
/* The architecture's requests (register sets, user area), falling back to ptrace_request. */
long arch_ptrace(struct task_struct *child, long request, unsigned long addr, unsigned long data);
/* The architecture's clean-up at detach (single-step, breakpoints). */
void ptrace_disable(struct task_struct *child);

int generic_ptrace_peekdata(struct task_struct *tsk, unsigned long addr, unsigned long data);
int generic_ptrace_pokedata(struct task_struct *tsk, unsigned long addr, unsigned long data);
/* Bytes copied between the tracee and the tracer through a bounce buffer; -EIO for none. */
int ptrace_readdata(struct task_struct *tsk, unsigned long src, char __user *dst, int len);
int ptrace_writedata(struct task_struct *tsk, char __user *src, unsigned long dst, int len);
/* The tracee's memory as its tracer may touch it: bytes moved, 0 when refused. */
int ptrace_access_vm(struct task_struct *tsk, unsigned long addr, void *buf, int len, unsigned int gup_flags);

long sys_ptrace(long request, long pid, unsigned long addr, unsigned long data);
/*
 * The system call a blocked task is in (number -1 outside one), up to 6
 * arguments, its user stack pointer and program counter; -EAGAIN when it
 * does not stay blocked.
 */
int task_current_syscall(struct task_struct *target, long *callno, unsigned long args[6],
			 unsigned int maxargs, unsigned long *sp, unsigned long *pc);
__END_DECLS

#endif
