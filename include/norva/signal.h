/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Signals: the sets and classes, the queue records and pending sets, the
 * senders, the dequeue and delivery that a task runs on its way back to
 * user mode, and the handler-table and mask operations of the system calls.
 * Every pending set, the handler table, blocked and the job-control state
 * are guarded by the group's sighand->siglock.
 */
#ifndef _NORVA_SIGNAL_H
#define _NORVA_SIGNAL_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <norva/signal_types.h>
#include <uapi/norva/signal.h>

typedef struct kernel_siginfo kernel_siginfo_t;
typedef struct kernel_siginfo siginfo_t;
static_assert(sizeof(struct kernel_siginfo) == 128);
static_assert(offsetof(struct kernel_siginfo, _sifields) == 12);
static_assert(offsetof(struct kernel_siginfo, si_status) == 20);
static_assert(offsetof(struct kernel_siginfo, si_utime) == 24);
static_assert(offsetof(struct kernel_siginfo, si_addr_lsb) == 16);
static_assert(offsetof(struct kernel_siginfo, si_lower) == 20 && offsetof(struct kernel_siginfo, si_upper) == 24);
static_assert(offsetof(struct kernel_siginfo, si_pkey) == 20);
static_assert(offsetof(struct kernel_siginfo, si_fd) == 16 && offsetof(struct kernel_siginfo, si_arch) == 20);
static_assert(offsetof(struct kernel_siginfo, si_sys_private) == 24);
static_assert(sizeof(struct sigaction) == 20 && offsetof(struct sigaction, sa_mask) == 12);
static_assert(sizeof(struct old_sigaction) == 16 && offsetof(struct old_sigaction, sa_flags) == 8);
static_assert(sizeof(sigset_t) == 8);

/* Bit of sig in its word of a sigset_t. */
#define sigmask(sig) (1UL << (((sig) - 1) % 32))

static inline bool valid_signal(unsigned long sig)
{
	return sig <= _NSIG;
}

static inline void sigaddset(sigset_t *set, int sig)
{
	set->sig[(sig - 1) / 32] |= sigmask(sig);
}

static inline void sigdelset(sigset_t *set, int sig)
{
	set->sig[(sig - 1) / 32] &= ~sigmask(sig);
}

static inline bool sigismember(const sigset_t *set, int sig)
{
	return set->sig[(sig - 1) / 32] & sigmask(sig);
}

static inline bool sigisemptyset(const sigset_t *set)
{
	return !(set->sig[0] | set->sig[1]);
}

static inline bool sigequalsets(const sigset_t *a, const sigset_t *b)
{
	return a->sig[0] == b->sig[0] && a->sig[1] == b->sig[1];
}

static inline void sigemptyset(sigset_t *set)
{
	set->sig[0] = set->sig[1] = 0;
}

static inline void sigorsets(sigset_t *r, const sigset_t *a, const sigset_t *b)
{
	r->sig[0] = a->sig[0] | b->sig[0];
	r->sig[1] = a->sig[1] | b->sig[1];
}

static inline void sigandsets(sigset_t *r, const sigset_t *a, const sigset_t *b)
{
	r->sig[0] = a->sig[0] & b->sig[0];
	r->sig[1] = a->sig[1] & b->sig[1];
}

/* r = a without b. */
static inline void sigandnsets(sigset_t *r, const sigset_t *a, const sigset_t *b)
{
	r->sig[0] = a->sig[0] & ~b->sig[0];
	r->sig[1] = a->sig[1] & ~b->sig[1];
}

static inline void signotset(sigset_t *set)
{
	set->sig[0] = ~set->sig[0];
	set->sig[1] = ~set->sig[1];
}

/* Word-0 masks (signals 1-32). */
static inline void sigaddsetmask(sigset_t *set, unsigned long mask)
{
	set->sig[0] |= mask;
}

static inline void sigdelsetmask(sigset_t *set, unsigned long mask)
{
	set->sig[0] &= ~mask;
}

static inline void siginitset(sigset_t *set, unsigned long mask)
{
	set->sig[0] = mask;
	set->sig[1] = 0;
}

/* The signal classes; they cover the classic signals 1-31 only. */
#define SIG_KERNEL_ONLY_MASK 0x00040100UL
#define SIG_KERNEL_IGNORE_MASK 0x08430000UL
#define SIG_KERNEL_STOP_MASK 0x003C0000UL
#define SIG_KERNEL_COREDUMP_MASK 0x418004FCUL
#define SYNCHRONOUS_MASK 0x400004D8UL

static inline bool sig_in_class(int sig, unsigned long mask)
{
	return sig >= 1 && sig < SIGRTMIN && (mask & sigmask(sig));
}

static inline bool sig_kernel_only(int sig) { return sig_in_class(sig, SIG_KERNEL_ONLY_MASK); }
static inline bool sig_kernel_ignore(int sig) { return sig_in_class(sig, SIG_KERNEL_IGNORE_MASK); }
static inline bool sig_kernel_stop(int sig) { return sig_in_class(sig, SIG_KERNEL_STOP_MASK); }
static inline bool sig_kernel_coredump(int sig) { return sig_in_class(sig, SIG_KERNEL_COREDUMP_MASK); }

/*
 * The information argument of every sender: a record, or one of these
 * values that no pointer takes (no information: a kill from the current
 * task; sent by the kernel; forced past an unkillable guard, no record).
 */
#define SEND_SIG_NOINFO ((struct kernel_siginfo *)0)
#define SEND_SIG_PRIV ((struct kernel_siginfo *)1)
#define SEND_SIG_FORCED ((struct kernel_siginfo *)2)

static inline bool is_si_special(const struct kernel_siginfo *info)
{
	return info <= SEND_SIG_FORCED;
}

/* The record comes from user space: no information, or a code at or below 0. */
static inline bool si_fromuser(const struct kernel_siginfo *info)
{
	return info == SEND_SIG_NOINFO || (!is_si_special(info) && info->si_code <= 0);
}

/* One queued signal with its information record. */
struct sigqueue {
	struct list_head list;
	int flags;
	struct kernel_siginfo info;
	struct user_struct *user;
};
#define SIGQUEUE_PREALLOC 1 /* a POSIX timer's: never freed by the queue code */

/* A signal the architecture delivers to a handler (filled by get_signal). */
struct ksignal {
	struct k_sigaction ka;
	struct kernel_siginfo info;
	int sig;
};

enum siginfo_layout {
	SIL_KILL,
	SIL_TIMER,
	SIL_POLL,
	SIL_FAULT,
	SIL_FAULT_MCEERR,
	SIL_FAULT_BNDERR,
	SIL_FAULT_PKUERR,
	SIL_CHLD,
	SIL_RT,
	SIL_SYS,
};

/* Results recorded by the signal_generate event. */
enum trace_signal_result {
	TRACE_SIGNAL_DELIVERED,
	TRACE_SIGNAL_IGNORED,
	TRACE_SIGNAL_ALREADY_PENDING,
	TRACE_SIGNAL_OVERFLOW_FAIL,
	TRACE_SIGNAL_LOSE_INFO,
};

/* An empty pending set. */
static inline void init_sigpending(struct sigpending *sig)
{
	sigemptyset(&sig->signal);
	INIT_LIST_HEAD(&sig->list);
}

struct pid;
struct cred;
struct timespec;
struct sighand_struct;
struct signal_struct;

__BEGIN_DECLS
extern int print_fatal_signals;

/* Records, queues and pending state. */
struct sigqueue *__sigqueue_alloc(int sig, struct task_struct *t, gfp_t flags, int override_rlimit);
void __sigqueue_free(struct sigqueue *q);
struct sigqueue *sigqueue_alloc(void);
void sigqueue_free(struct sigqueue *q);
void flush_sigqueue(struct sigpending *queue);
/* Drops the signals of mask from a set with their records; siglock held. */
void flush_sigqueue_mask(const sigset_t *mask, struct sigpending *s);
void flush_signals(struct task_struct *t);
void flush_itimer_signals(void);
bool recalc_sigpending_tsk(struct task_struct *t);
void recalc_sigpending(void);
void recalc_sigpending_and_wake(struct task_struct *t);
void calculate_sigpending(void);
/* Marks t signal-pending and wakes it from an interruptible sleep or one in state. */
void signal_wake_up_state(struct task_struct *t, unsigned int state);
/* Locks t's handler table (RCU read lock held); NULL once t is released. */
struct sighand_struct *__lock_task_sighand(struct task_struct *t, unsigned long *flags);
void unlock_task_sighand(struct task_struct *t, unsigned long *flags);
int copy_siginfo_to_user(struct kernel_siginfo __user *to, const struct kernel_siginfo *from);
enum siginfo_layout siginfo_layout(unsigned int sig, int si_code);

/* Sending. */
bool prepare_signal(int sig, struct task_struct *p, bool force);
int send_signal(int sig, struct kernel_siginfo *info, struct task_struct *t, enum pid_type type);
int do_send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p, enum pid_type type);
int send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p);
/* Sends sig to t; priv non-zero: from the kernel. */
int send_sig(int sig, struct task_struct *t, int priv);
/* Sends sig to the thread group of p, whose siglock the caller holds. */
int __group_send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p);
int group_send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p, enum pid_type type);
int __kill_pgrp_info(int sig, struct kernel_siginfo *info, struct pid *pgrp);
/* Sends sig to every process of the group pgrp; 0, or a negative error. */
int kill_pgrp(struct pid *pgrp, int sig, int priv);
int kill_pid_info(int sig, struct kernel_siginfo *info, struct pid *pid);
int kill_pid(struct pid *pid, int sig, int priv);
int kill_pid_info_as_cred(int sig, struct kernel_siginfo *info, struct pid *pid, const struct cred *cred);
/* Raises sig in t past its mask and an ignoring handler. */
int force_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *t);
void force_sig(int sig, struct task_struct *t);
void force_sigsegv(int sig, struct task_struct *t);
int force_sig_fault(int sig, int code, void __user *addr, struct task_struct *t);
int send_sig_fault(int sig, int code, void __user *addr, struct task_struct *t);
int force_sig_mceerr(int code, void __user *addr, short lsb, struct task_struct *t);
int send_sig_mceerr(int code, void __user *addr, short lsb, struct task_struct *t);
int force_sig_bnderr(void __user *addr, void __user *lower, void __user *upper);
int force_sig_pkuerr(void __user *addr, u32 pkey);
int force_sig_ptrace_errno_trap(int errno, void __user *addr);
int send_sigqueue(struct sigqueue *q, struct pid *pid, enum pid_type type);
int check_kill_permission(int sig, struct kernel_siginfo *info, struct task_struct *t);

/* Dequeue and delivery. */
int next_signal(struct sigpending *pending, const sigset_t *mask);
/* Takes the next signal not in mask from the current task (t); siglock held. */
int dequeue_signal(struct task_struct *t, const sigset_t *mask, struct kernel_siginfo *info);
/* The next signal with a handler to run, true; false when none is left. */
bool get_signal(struct ksignal *ksig);
void signal_setup_done(int failed, struct ksignal *ksig, int stepping);

/* Handler table and masks. */
int do_sigaction(int sig, struct k_sigaction *act, struct k_sigaction *oact);
void kernel_sigaction(int sig, __sighandler_t action);
/* Every signal of t's group ignored from now on (kernel threads). */
void ignore_signals(struct task_struct *t);
/* Every handler of t back to the default; ignored ones stay ignored unless force_default. */
void flush_signal_handlers(struct task_struct *t, int force_default);
int unhandled_signal(struct task_struct *tsk, int sig);
int sigprocmask(int how, sigset_t *set, sigset_t *oldset);
void set_current_blocked(sigset_t *newset);
void __set_current_blocked(const sigset_t *newset);
int on_sig_stack(unsigned long sp);
int sas_ss_flags(unsigned long sp);
int do_sigaltstack(const stack_t *ss, stack_t *oss, unsigned long sp);
int restore_altstack(const stack_t __user *uss);
int __save_altstack(stack_t __user *uss, unsigned long sp);

/* The exit notification of tsk's parent, under tasklist_lock (write); true: reap tsk at once. */
bool do_notify_parent(struct task_struct *tsk, int sig);
/* Drop t's private pending signals / a group's shared ones. */
void flush_task_signals(struct task_struct *t);
void flush_shared_signals(struct signal_struct *sig);

/* Runs the current task's restart block (system call 0). */
long sys_restart_syscall(void);
long sys_kill(pid_t pid, int sig);
long sys_tkill(pid_t pid, int sig);
long sys_tgkill(pid_t tgid, pid_t pid, int sig);
long sys_rt_sigqueueinfo(pid_t pid, int sig, struct kernel_siginfo __user *uinfo);
long sys_rt_tgsigqueueinfo(pid_t tgid, pid_t pid, int sig, struct kernel_siginfo __user *uinfo);
long sys_pause(void);
long sys_sigaction(int sig, const struct old_sigaction __user *act, struct old_sigaction __user *oact);
long sys_sigsuspend(int unused1, int unused2, unsigned long mask);
long sys_sigpending(unsigned long __user *uset);
long sys_sigprocmask(int how, unsigned long __user *nset, unsigned long __user *oset);
long sys_rt_sigaction(int sig, const struct sigaction __user *act, struct sigaction __user *oact, size_t sigsetsize);
long sys_rt_sigprocmask(int how, sigset_t __user *nset, sigset_t __user *oset, size_t sigsetsize);
long sys_rt_sigpending(sigset_t __user *uset, size_t sigsetsize);
long sys_rt_sigtimedwait(const sigset_t __user *uthese, struct kernel_siginfo __user *uinfo,
			 const struct timespec __user *uts, size_t sigsetsize);
long sys_rt_sigsuspend(sigset_t __user *unewset, size_t sigsetsize);
long sys_sigaltstack(const stack_t __user *uss, stack_t __user *uoss);
__END_DECLS

#endif
