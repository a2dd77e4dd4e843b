/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The per-process signal records and whether a pending signal interrupts
 * a sleep in a given state. A thread group shares one signal_struct (group
 * signals, exit and job-control state, totals, limits) and, always with
 * it, one sighand_struct (the handler table).
 */
#ifndef _NORVA_SCHED_SIGNAL_H
#define _NORVA_SCHED_SIGNAL_H

#include <norva/sched.h>

#define SIGKILL_BIT (1UL << (9 - 1))

static inline int signal_pending(struct task_struct *p)
{
	return test_tsk_thread_flag(p, TIF_SIGPENDING);
}

static inline int __fatal_signal_pending(struct task_struct *p)
{
	return !!(READ_ONCE(p->pending.signal.sig[0]) & SIGKILL_BIT);
}

static inline int fatal_signal_pending(struct task_struct *p)
{
	return signal_pending(p) && __fatal_signal_pending(p);
}

/*
 * A signal interrupts an ST_SLEEP sleep; an ST_KILLABLE one only for the
 * kill signal; any other sleep not at all.
 */
static inline int signal_pending_state(long state, struct task_struct *p)
{
	if (!(state & (ST_SLEEP | ST_KILLABLE)))
		return 0;
	if (!signal_pending(p))
		return 0;
	return (state & ST_SLEEP) || __fatal_signal_pending(p);
}

/* The record types need the wait queue, which needs the functions above. */
#include <norva/atomic.h>
#include <norva/hrtimer.h>
#include <norva/list.h>
#include <norva/rculist.h>
#include <norva/mutex.h>
#include <norva/seqlock.h>
#include <norva/signal_types.h>
#include <norva/wait.h>
#include <uapi/norva/resource.h>

/* signal_struct.flags. */
#define SIGNAL_STOP_STOPPED 0x00000001
#define SIGNAL_STOP_CONTINUED 0x00000002
#define SIGNAL_GROUP_EXIT 0x00000004
#define SIGNAL_GROUP_COREDUMP 0x00000008
#define SIGNAL_CLD_STOPPED 0x00000010
#define SIGNAL_CLD_CONTINUED 0x00000020
#define SIGNAL_UNKILLABLE 0x00000040

/* jobctl: the group stop's signal number in the low 16 bits, then the state bits. */
#define JOBCTL_STOPSIG_MASK 0xFFFFUL
#define JOBCTL_STOP_DEQUEUED (1UL << 16)
#define JOBCTL_STOP_PENDING (1UL << 17)
#define JOBCTL_STOP_CONSUME (1UL << 18)
#define JOBCTL_TRAP_STOP (1UL << 19)
#define JOBCTL_TRAP_NOTIFY (1UL << 20)
#define JOBCTL_TRAPPING (1UL << 21)
#define JOBCTL_LISTENING (1UL << 22)
#define JOBCTL_TRAP_MASK (JOBCTL_TRAP_STOP | JOBCTL_TRAP_NOTIFY)
#define JOBCTL_PENDING_MASK (JOBCTL_STOP_PENDING | JOBCTL_TRAP_MASK)

struct tty_struct;
struct tty_audit_buf;

/* A group's signals while a fork that makes a new group runs (on the forker's stack). */
struct multiprocess_signals {
	sigset_t signal;
	struct hlist_node node;
};

/* An interval timer on the process's CPU clock: absolute expiry (0: off) and reload, in ns. */
struct cpu_itimer {
	u64 expires;
	u64 incr;
};

/* The process's CPU-time totals, kept by every thread while process-wide CPU timing runs. */
struct task_cputime_atomic {
	atomic64_t utime;
	atomic64_t stime;
	atomic64_t sum_exec_runtime;
};

struct thread_group_cputimer {
	struct task_cputime_atomic cputime_atomic;
	bool running;        /* the threads add their time to cputime_atomic */
	bool checking_timer; /* a thread runs the process check now (siglock) */
};

struct signal_struct {
	atomic_t sigcnt; /* threads whose record exists */
	atomic_t live;   /* threads that have not begun to exit */
	int nr_threads;
	struct list_head thread_head; /* the threads, through thread_node */
	wait_queue_head_t wait_chldexit; /* sleepers in wait4 and waitid */
	struct task_struct *curr_target;
	struct sigpending shared_pending;
	struct hlist_head multiprocess;
	int group_exit_code;
	int notify_count;
	struct task_struct *group_exit_task;
	int group_stop_count;
	unsigned int flags; /* SIGNAL_* */
	unsigned int is_child_subreaper : 1;
	unsigned int has_child_subreaper : 1;
	struct pid *pids[PIDTYPE_MAX]; /* the group, process-group and session pids */
	struct pid *tty_old_pgrp;
	int leader; /* session leader */
	struct tty_struct *tty;
	unsigned int audit_tty;		      /* AUDIT_TTY_* */
	struct tty_audit_buf *tty_audit_buf; /* created on first use; ERR_PTR(-ESRCH) after exit */
	seqlock_t stats_lock;
	/* The group's dead threads and its reaped children. */
	u64 utime, stime, cutime, cstime;
	u64 gtime, cgtime;
	unsigned long nvcsw, nivcsw, cnvcsw, cnivcsw;
	unsigned long min_flt, maj_flt, cmin_flt, cmaj_flt;
	unsigned long inblock, oublock, cinblock, coublock;
	unsigned long maxrss, cmaxrss;
	unsigned long long sum_sched_runtime;
	struct rlimit rlim[RLIM_NLIMITS];
	/* The POSIX timers (siglock) and the next timer ID to try (hash_lock). */
	struct list_head posix_timers;
	int posix_timer_id;
	/* The interval timers: real (ITIMER_REAL), profiling it[0] and virtual it[1] (siglock). */
	struct hrtimer real_timer;
	ktime_t it_real_incr;
	struct cpu_itimer it[2];
	/* The process-wide CPU timers, their expiry cache and totals (siglock). */
	struct thread_group_cputimer cputimer;
	struct task_cputime cputime_expires;
	struct list_head cpu_timers[CPUCLOCK_NR_KINDS];
	struct prev_cputime prev_cputime;
	short oom_score_adj;
	short oom_score_adj_min;
	bool oom_flag_origin;	     /* allocating without bound for others: the OOM killer's first pick */
	struct mm_struct *oom_mm;    /* the address space of an OOM victim group, pinned; set once */
	struct mutex cred_guard_mutex; /* held across exec and a tracer's attach */
};

struct sighand_struct {
	atomic_t count;
	struct k_sigaction action[_NSIG];
	spinlock_t siglock; /* every signal state of the group */
	wait_queue_head_t signalfd_wqh;
};

__BEGIN_DECLS
extern struct signal_struct init_signals;
extern struct sighand_struct init_sighand;
void sighand_ctor(void *data);
void __cleanup_sighand(struct sighand_struct *sighand);
/* Back to "sighand_cache" (kernel/fork.cpp). */
void free_sighand(struct sighand_struct *sighand);
/* A handler table from "sighand_cache", its count 1, its actions not set. */
struct sighand_struct *alloc_sighand(void);
/* Kills the other threads of p's group (siglock held); their number. */
int zap_other_threads(struct task_struct *p);
/* Sets job-control bits (a stop signal number among them) on t unless it is dying; siglock held. */
bool task_set_jobctl_pending(struct task_struct *t, unsigned long mask);
/* Clears pending job-control bits (stop pending takes consume and dequeued along); siglock held. */
void task_clear_jobctl_pending(struct task_struct *t, unsigned long mask);
/* Ends t's move to the traced stop and wakes the tracer waiting in attach. */
void task_clear_jobctl_trapping(struct task_struct *t);
/* Tells t's seizing tracer of a job-control change; siglock held. */
void ptrace_trap_notify(struct task_struct *t);
__END_DECLS

static inline bool thread_group_leader(struct task_struct *p)
{
	return p->exit_signal >= 0;
}

static inline int get_nr_threads(struct task_struct *tsk)
{
	return tsk->signal->nr_threads;
}

static inline bool thread_group_empty(struct task_struct *p)
{
	return list_empty(&p->thread_group);
}

static inline struct task_struct *next_thread(const struct task_struct *p)
{
	return list_entry(READ_ONCE(p->thread_group.next), struct task_struct, thread_group);
}

static inline bool same_thread_group(struct task_struct *p1, struct task_struct *p2)
{
	return p1->signal == p2->signal;
}

/* Every thread t of the group after g, ending at g: do { ... } while_each_thread(g, t). */
#define while_each_thread(g, t) while ((t = next_thread(t)) != g)

#define for_each_process(p) \
	for (p = &init_task; (p = list_entry(READ_ONCE((p)->tasks.next), struct task_struct, tasks)) != &init_task;)

/* Every thread t of the group of g, starting at g. */
#define __for_each_thread(signal, t) list_for_each_entry_rcu(t, &(signal)->thread_head, thread_node)
#define for_each_thread(p, t) __for_each_thread((p)->signal, t)

static inline unsigned long task_rlimit(const struct task_struct *task, unsigned int limit)
{
	return READ_ONCE(task->signal->rlim[limit].rlim_cur);
}

static inline unsigned long rlimit(unsigned int limit)
{
	return task_rlimit(current, limit);
}

#endif
