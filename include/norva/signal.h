/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Signals as far as the kernel raises them so far: forced signals from
 * faults and traps, queued with their siginfo on the task and acted on when
 * it returns to user mode. There are no handlers yet (no sigaction), so
 * every signal takes its default action there.
 */
#ifndef _NORVA_SIGNAL_H
#define _NORVA_SIGNAL_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <norva/signal_types.h>

#define SIGHUP 1
#define SIGINT 2
#define SIGQUIT 3
#define SIGILL 4
#define SIGTRAP 5
#define SIGABRT 6
#define SIGBUS 7
#define SIGFPE 8
#define SIGKILL 9
#define SIGUSR1 10
#define SIGSEGV 11
#define SIGUSR2 12
#define SIGPIPE 13
#define SIGALRM 14
#define SIGTERM 15
#define SIGSTKFLT 16
#define SIGCHLD 17
#define SIGCONT 18
#define SIGSTOP 19
#define SIGTSTP 20
#define SIGTTIN 21
#define SIGTTOU 22
#define SIGURG 23
#define SIGXCPU 24
#define SIGXFSZ 25
#define SIGVTALRM 26
#define SIGPROF 27
#define SIGWINCH 28
#define SIGIO 29
#define SIGPWR 30
#define SIGSYS 31

/* si_code values. */
#define SI_USER 0
#define SI_KERNEL 0x80
#define ILL_ILLOPC 1
#define ILL_ILLTRP 4
#define SEGV_MAPERR 1
#define SEGV_ACCERR 2
#define FPE_FLTDIV 3
#define FPE_FLTOVF 4
#define FPE_FLTUND 5
#define FPE_FLTRES 6
#define FPE_FLTINV 7
#define BUS_ADRALN 1
#define BUS_ADRERR 2
#define TRAP_BRKPT 1
#define TRAP_HWBKPT 4
#define CLD_EXITED 1
#define CLD_KILLED 2
#define CLD_DUMPED 3
#define CLD_TRAPPED 4
#define CLD_STOPPED 5
#define CLD_CONTINUED 6
#define POLL_IN 1 /* SIGIO: input available */
#define POLL_OUT 2 /* SIGIO: output possible */

/* The siginfo of a fault: 128 bytes, the layout user space sees. */
struct kernel_siginfo {
	int si_signo;
	int si_errno;
	int si_code;
	union {
		int _pad[29];
		struct {
			void __user *_addr; /* the faulting address */
		} _sigfault;
		struct {
			int _pid; /* the sender */
			uid_t _uid;
		} _kill;
		struct {
			int _pid; /* the child */
			uid_t _uid;
			int _status;
			long _utime; /* clock ticks */
			long _stime;
		} _sigchld;
	} _sifields;
};
typedef struct kernel_siginfo kernel_siginfo_t;
typedef struct kernel_siginfo siginfo_t;
static_assert(sizeof(struct kernel_siginfo) == 128);
#define si_addr _sifields._sigfault._addr
#define si_pid _sifields._kill._pid
#define si_uid _sifields._kill._uid
#define si_status _sifields._sigchld._status
#define si_utime _sifields._sigchld._utime
#define si_stime _sifields._sigchld._stime
static_assert(offsetof(struct kernel_siginfo, si_status) == 20);

/* A queued signal with its siginfo, on sigpending.list. */
struct sigqueue {
	struct list_head list;
	struct kernel_siginfo info;
};


/* The sender's record for kill-style signals: SI_USER from the current task. */
#define SEND_SIG_PRIV ((struct kernel_siginfo *)1)

/* An empty pending set: no signal, no queued record. */
static inline __no_thread_safety_analysis void init_sigpending(struct sigpending *sig)
{
	sig->signal[0] = sig->signal[1] = 0;
	spin_lock_init(&sig->lock);
	INIT_LIST_HEAD(&sig->list);
}

__BEGIN_DECLS
/*
 * Raises sig in t, which may not block or ignore it (the current task's
 * faults and traps): queues info and marks the signal pending.
 */
int force_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *t);
void force_sig(int sig, struct task_struct *t);
/* Sends sig to t; priv non-zero: from the kernel (SI_KERNEL). */
int send_sig(int sig, struct task_struct *t, int priv);
/* Sends sig to every process of the group pgrp; priv as for send_sig. 0 or a negative error. */
int kill_pgrp(struct pid *pgrp, int sig, int priv);
/*
 * Takes the next pending signal of the current task into info; 0 when none.
 * The caller acts on it.
 */
int dequeue_signal(struct kernel_siginfo *info);
/*
 * The signal step of the return to user mode: the next pending signal that
 * needs action is returned with its siginfo in info (a handler's signal,
 * once handlers exist); a signal whose default action kills ends the task
 * here. 0 when nothing is left to deliver.
 */
int get_signal(struct kernel_siginfo *info);

/* The exit notification of tsk's parent, under tasklist_lock (write); true: reap tsk at once. */
bool do_notify_parent(struct task_struct *tsk, int sig);
/* Sends sig to the thread group of p, whose siglock the caller holds; 0 or a negative error. */
int __group_send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p);
/* Every signal of t's group ignored from now on (kernel threads). */
void ignore_signals(struct task_struct *t);
/* Every handler of t back to the default; ignored ones stay ignored unless force_default. */
void flush_signal_handlers(struct task_struct *t, int force_default);
/* Drop t's private pending signals / a group's shared ones. */
void flush_task_signals(struct task_struct *t);
void flush_shared_signals(struct signal_struct *sig);

/* Runs the current task's restart block (system call 0). */
long sys_restart_syscall(void);
__END_DECLS

#endif
