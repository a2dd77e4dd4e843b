/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Tasks. The structure holds the scheduler's fields (run state, queue
 * membership, priorities, the fair entity, wake-up links); the process
 * subsystem adds its own around them. The run state must stay first.
 */
#ifndef _NORVA_SCHED_H
#define _NORVA_SCHED_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/cpumask.h>
#include <norva/list.h>
#include <norva/llist.h>
#include <norva/rbtree.h>
#include <norva/spinlock_types.h>
#include <norva/preempt.h>
#include <norva/pid.h>
#include <norva/mm_types_task.h>
#include <norva/signal_types.h>
#include <norva/restart_block.h>
#include <norva/task_io_accounting.h>
#include <norva/uidgid.h>
#include <norva/mutex.h>
#include <norva/hrtimer.h>
#include <asm/thread_info.h>

/* Task states: a bit set in task_struct.state. */
#define ST_RUN 0x0000
#define ST_SLEEP 0x0001
#define ST_DEEP 0x0002
#define ST_STOPPED 0x0004
#define ST_TRACED 0x0008
#define ST_PARKED 0x0040
#define ST_DEAD 0x0080
#define ST_KILLABLE 0x0100
#define ST_WAKING 0x0200
#define ST_NOLOAD 0x0400
#define ST_NEW 0x0800
#define ST_NORMAL (ST_SLEEP | ST_DEEP)
#define ST_KILLABLE_SLEEP (ST_KILLABLE | ST_DEEP)
#define ST_IDLE (ST_DEEP | ST_NOLOAD)

/* The customary names of the same states. */
#define TASK_RUNNING ST_RUN
#define TASK_INTERRUPTIBLE ST_SLEEP
#define TASK_UNINTERRUPTIBLE ST_DEEP
#define TASK_KILLABLE ST_KILLABLE_SLEEP
#define TASK_NORMAL ST_NORMAL

/* Process flags the scheduler tests. */
#define PF_IDLE 0x00000002
#define PF_EXITING 0x00000004
#define PF_VCPU 0x00000010 /* running a virtual machine's CPU: its system time is guest time */
#define PF_WQ_WORKER 0x00000020
#define PF_FORKNOEXEC 0x00000040
#define PF_SUPERPRIV 0x00000100
#define PF_DUMPCORE 0x00000200
#define PF_SIGNALED 0x00000400
#define PF_MEMALLOC 0x00000800 /* reclaiming: allocations use the reserves and never recurse */
#define PF_NPROC_EXCEEDED 0x00001000
#define PF_NOFREEZE 0x00008000
#define PF_FROZEN 0x00010000
#define PF_KSWAPD 0x00020000	    /* the node's kswapd */
#define PF_MEMALLOC_NOFS 0x00040000 /* allocations must not enter file systems */
#define PF_MEMALLOC_NOIO 0x00080000 /* allocations must not start I/O */
#define PF_LESS_THROTTLE 0x00100000 /* writes for others: throttled less */
#define PF_KTHREAD 0x00200000
#define PF_RANDOMIZE 0x00400000
#define PF_SWAPWRITE 0x00800000 /* may write pages to swap when it reclaims memory */
#define PF_NO_SETAFFINITY 0x04000000

/* Scheduling policies. */
#define POLICY_NORMAL 0
#define POLICY_FIFO 1
#define POLICY_RR 2
#define POLICY_BATCH 3
#define POLICY_IDLE 5
#define POLICY_DEADLINE 6

/* Priorities: real-time 0..99, fair 100..139 = 120 + nice. */
#define MAX_RT_PRIO 100
#define MAX_PRIO 140
#define DEFAULT_PRIO 120
#define NICE_TO_PRIO(nice) ((nice) + DEFAULT_PRIO)

#define MAX_SCHEDULE_TIMEOUT 0x7fffffffL
#define TASK_COMM_LEN 16
/* The stack-end marker just above thread_info. */
#define STACK_END_MAGIC 0x57AC6E9D

struct sched_class;
struct mm_struct;
struct pipe_inode_info;
struct cfs_rq;
struct cred;
struct nameidata;
struct fs_struct;
struct files_struct;
struct nsproxy;
struct signal_struct;
struct sighand_struct;
struct kernel_siginfo;
struct css_set;
struct rt_mutex_waiter;
struct robust_list_head;
struct futex_pi_state;
struct seccomp_filter;
struct rseq;

struct load_weight {
	unsigned long weight;
	u32 inv_weight; /* 0xFFFFFFFF / weight, 0 when not computed */
};

/* Schedule statistics, kept only while they are switched on. */
struct sched_statistics {
	u64 wait_start, wait_max, wait_count, wait_sum;
	u64 iowait_count, iowait_sum;
	u64 sleep_start, sleep_max;
	s64 sum_sleep_runtime;
	u64 block_start, block_max, exec_max, slice_max;
	u64 nr_migrations_cold, nr_failed_migrations_affine, nr_failed_migrations_running;
	u64 nr_failed_migrations_hot, nr_forced_migrations;
	u64 nr_wakeups, nr_wakeups_sync, nr_wakeups_migrate, nr_wakeups_local;
	u64 nr_wakeups_remote, nr_wakeups_affine, nr_wakeups_affine_attempts;
	u64 nr_wakeups_passive, nr_wakeups_idle;
};

/*
 * Estimated utilisation: the utilisation at the last dequeue (bit 0 set
 * while the average has not been recomputed since) and its moving average.
 */
struct util_est {
	unsigned int enqueued;
	unsigned int ewma;
};

#define UTIL_EST_WEIGHT_SHIFT 2
#define UTIL_AVG_UNCHANGED 0x1

/*
 * Decaying sums and averages of runnable and running time, in units of
 * 1024 ns accumulated per period of 1024 units.
 */
struct sched_avg {
	u64 last_update_time;
	u64 load_sum;
	u64 runnable_load_sum;
	u32 util_sum;
	u32 period_contrib;
	unsigned long load_avg;
	unsigned long runnable_load_avg;
	unsigned long util_avg;
	struct util_est util_est;
} __aligned(8);

/* A fair-class entity: one per task (and per group and CPU). */
struct sched_entity {
	struct load_weight load;
	unsigned long runnable_weight;
	struct rb_node run_node;
	struct list_head group_node;
	unsigned int on_rq;
	u64 exec_start;
	u64 sum_exec_runtime;
	u64 vruntime;
	u64 prev_sum_exec_runtime;
	u64 nr_migrations;
	struct sched_statistics statistics;
	int depth;
	struct sched_entity *parent;
	struct cfs_rq *cfs_rq;
	struct cfs_rq *my_q;
	struct sched_avg avg;
};

/*
 * A real-time entity: its link in one of its CPU's priority lists, the
 * ticks it ran since it woke (for the real-time CPU-time limit) and its
 * round-robin slice in jiffies.
 */
struct sched_rt_entity {
	struct list_head run_list;
	unsigned int timeout;
	unsigned int watchdog_stamp;
	unsigned int time_slice;
	unsigned short on_rq;
	unsigned short on_list;
	struct sched_rt_entity *back;
};

/*
 * A deadline entity: its reservation (runtime Q, relative deadline D and
 * period P in ns, bandwidths Q/P and Q/D with 20 fractional bits), the
 * budget left in the current instance and its absolute deadline, and the
 * replenishment and zero-lag timers.
 */
struct sched_dl_entity {
	struct rb_node rb_node;
	u64 dl_runtime;
	u64 dl_deadline;
	u64 dl_period;
	u64 dl_bw;
	u64 dl_density;
	s64 runtime;
	u64 deadline;
	unsigned int flags;
	unsigned int dl_throttled : 1;
	unsigned int dl_boosted : 1;
	unsigned int dl_yielded : 1;
	unsigned int dl_non_contending : 1;
	unsigned int dl_overrun : 1;
	struct hrtimer dl_timer;
	struct hrtimer inactive_timer;
};

/* Run-queue wait statistics of a task (or a queue). */
struct sched_info {
	unsigned long pcount;
	unsigned long long run_delay;
	unsigned long long last_arrival;
	unsigned long long last_queued;
};

/*
 * CPU times in ns: a sample (utime, stime, sum_exec_runtime) or, as a
 * CPU-timer expiry cache, the earliest virtual, profiling and scheduler
 * expiry (0: none).
 */
struct task_cputime {
	u64 utime;
	u64 stime;
	u64 sum_exec_runtime;
};

/* The last user and system times reported, kept monotonic under lock. */
struct prev_cputime {
	u64 utime;
	u64 stime;
	raw_spinlock_t lock;
};

/* The CPU-timer lists of a task or process: one per clock kind, sorted by expiry. */
#define CPUCLOCK_NR_KINDS 3

/* Link in a wake queue; NULL when not queued, WAKE_Q_TAIL at the end. */
struct wake_q_node {
	struct wake_q_node *next;
};

/*
 * Pending signals: the set (bit n-1 for signal n), which the scheduler reads
 * without the lock, and the queued records (struct sigqueue) in arrival
 * order; both guarded by the group's sighand->siglock.
 */
struct sigpending {
	struct list_head list;
	sigset_t signal;
};

/*
 * Secure computing: the mode (SECCOMP_MODE_*) and the newest filter of the
 * chain. Both change only under the group's siglock; the thread flag is set
 * after them.
 */
struct seccomp {
	int mode;
	struct seccomp_filter *filter;
};

/* The per-task fault record of the architecture (asm/processor.h). */
#include <asm/processor.h>

struct preempt_notifier;

/* Called when the notifier's task is switched in (on cpu) or out (for next). */
struct preempt_ops {
	void (*sched_in)(struct preempt_notifier *notifier, int cpu);
	void (*sched_out)(struct preempt_notifier *notifier, struct task_struct *next);
};

struct preempt_notifier {
	struct hlist_node link;
	struct preempt_ops *ops;
};

struct reclaim_state;

struct task_struct {
	volatile long state; /* ST_* run state; must stay first */
	void *stack;         /* the task's kernel stack (thread_union) */
	atomic_t usage;
	unsigned int flags;  /* PF_* */
	struct llist_node wake_entry;
	int on_cpu;
	int wake_cpu;
	int recent_used_cpu;
	int on_rq;
	int prio;
	int static_prio;
	int normal_prio;
	unsigned int rt_priority;
	const struct sched_class *sched_class;
	struct sched_entity se;
	struct sched_rt_entity rt;
	struct sched_dl_entity dl;
	struct rb_node pushable_dl_tasks;
	struct hlist_head preempt_notifiers;
	unsigned int policy;
	int nr_cpus_allowed;
	cpumask_t cpus_allowed;
	struct sched_info sched_info;
	unsigned sched_reset_on_fork : 1;
	unsigned sched_contributes_to_load : 1;
	unsigned sched_migrated : 1;
	unsigned sched_remote_wakeup : 1;
	unsigned in_execve : 1;
	unsigned in_iowait : 1;
	unsigned long nvcsw;
	unsigned long nivcsw;
	/* The hung-task detector's: the switch count at its last scan, and when it last changed. */
	unsigned long last_switch_count;
	unsigned long last_switch_time;
	raw_spinlock_t pi_lock;
	/* Under pi_lock: the top waiters of the rt_mutexes it owns, its booster, its own wait. */
	struct rb_root_cached pi_waiters;
	struct task_struct *pi_top_task;
	struct rt_mutex_waiter *pi_blocked_on;
	struct wake_q_node wake_q;
	struct mm_struct *mm;
	struct mm_struct *active_mm;
	struct reclaim_state *reclaim_state; /* set while the task reclaims (slab frees count here) */
	struct task_struct *oom_reaper_list; /* next victim on the OOM reaper's stack */
	struct sigpending pending;
	pid_t pid;
	pid_t tgid;
	unsigned long stack_canary; /* random per task */
	char comm[TASK_COMM_LEN];
	int pagefault_disabled; /* faults are not resolved while non-zero */

	/* The process code's: tracing, family, threads, times, credentials, shared records. */
	unsigned int ptrace;      /* PT_* of the tracer */
	unsigned long ptrace_message;         /* the value of the last ptrace event */
	struct kernel_siginfo *last_siginfo; /* the record of the current tracer stop */
	int pdeath_signal;        /* sent when the parent dies */
	unsigned long jobctl;     /* JOBCTL_* */
	unsigned int personality;
	unsigned long atomic_flags; /* PFA_* bits, changed atomically */
	struct task_struct *parent; /* receives SIGCHLD and wait reports: real_parent or the tracer */
	struct task_struct *group_leader;
	struct list_head ptraced;      /* tasks this one traces */
	struct list_head ptrace_entry; /* link in the tracer's ptraced */
	struct list_head thread_group; /* link in the leader's list of threads */
	struct list_head thread_node;  /* link in signal->thread_head */
	u64 utime, stime, gtime;       /* ns */
	u64 start_time;                /* monotonic ns at creation */
	u64 real_start_time;           /* boot-based ns at creation */
	unsigned long min_flt, maj_flt;
	const struct cred *ptracer_cred; /* the tracer's, saved at attach */
	const struct cred *real_cred;    /* objective: used when others act on the task */
	const struct cred *cred;         /* subjective: used when the task acts */
	struct fs_struct *fs;
	struct files_struct *files;
	struct nsproxy *nsproxy;
	struct signal_struct *signal;
	struct sighand_struct *sighand;
	sigset_t blocked, real_blocked, saved_sigmask;
	unsigned long sas_ss_sp;
	size_t sas_ss_size;
	unsigned int sas_ss_flags;
	struct callback_head *task_works; /* queued by task_work_add */
	u64 parent_exec_id, self_exec_id;
	/* Guards mm, files, fs, nsproxy, comm and vfork_done against other tasks. */
	spinlock_t alloc_lock;
	struct css_set *cgroups;
	struct list_head cg_list;
	void *security; /* the security modules' blob */

	/* The process code's: secure computing and the registered restartable sequence. */
	struct seccomp seccomp;
	struct rseq __user *rseq;  /* the thread's record, NULL when none is registered */
	u32 rseq_len;
	u32 rseq_sig;              /* the signature abort handlers must carry */
	unsigned long rseq_event_mask; /* RSEQ_EVENT_* bits since the last return to user mode */

	/* The process code's: exit, family, PIDs, the kernel-thread record. */
	int exit_state;          /* EXIT_ZOMBIE, EXIT_DEAD once exited */
	int exit_code;
	int exit_signal;         /* sent to the parent at exit; -1 for a thread */
	struct task_struct *real_parent;
	struct list_head children;
	struct list_head sibling; /* link in the parent's children */
	struct list_head tasks;   /* link in init_task's list of every task */
	struct pid *thread_pid;
	struct hlist_node pid_links[PIDTYPE_MAX];
	struct completion *vfork_done; /* completed when the task exits */
	int *set_child_tid;      /* a kernel thread's struct kthread */
	int *clear_child_tid;
	struct callback_head rcu;
	struct thread_struct thread; /* the last fault, for signal frames and dumps */
	/* The audit code's: login user ID (INVALID_UID unset) and session, inherited at fork. */
	kuid_t loginuid;
	unsigned int sessionid;

	/* The virtual-memory code's: lookup cache, counter cache, user-fault mark. */
	struct vmacache vmacache;
	struct task_rss_stat rss_stat;
	unsigned in_user_fault : 1;

	/* The time code's: sleep slack and the restart record of an interrupted sleep. */
	u64 timer_slack_ns __aligned(8);
	u64 default_timer_slack_ns __aligned(8);
	struct restart_block restart_block;
	/* CPU-time accounting and the thread's CPU-time timers (under the group's siglock). */
	struct prev_cputime prev_cputime;
	struct task_cputime cputime_expires;
	struct list_head cpu_timers[CPUCLOCK_NR_KINDS];

	/*
	 * The futex code's: the robust list registered by user space, the PI
	 * states it owns (under pi_lock), a spare state, and the exit clean-up
	 * state with the mutex held while it runs.
	 */
	struct robust_list_head __user *robust_list;
	struct list_head pi_state_list;
	struct futex_pi_state *pi_state_cache;
	struct mutex futex_exit_mutex;
	unsigned int futex_state;

	/* The VFS code's: the read and write families' per-task counters. */
	struct task_io_accounting ioac;
	/* The private pipe of direct splices (sendfile, copy_file_range), made on first use. */
	struct pipe_inode_info *splice_pipe;

	/* The path code's: the walk in progress (walks nest through file systems). */
	struct nameidata *nameidata;
};

/* exit_state values. */
#define EXIT_DEAD 0x0010
#define EXIT_ZOMBIE 0x0020
#define EXIT_TRACE (EXIT_ZOMBIE | EXIT_DEAD) /* a zombie leader being reported to its tracer */

/* atomic_flags bits. */
#define PFA_NO_NEW_PRIVS 0

static inline bool task_no_new_privs(struct task_struct *p)
{
	return (READ_ONCE(p->atomic_flags) >> PFA_NO_NEW_PRIVS) & 1;
}

static inline void task_set_no_new_privs(struct task_struct *p)
{
	__atomic_fetch_or(&p->atomic_flags, 1UL << PFA_NO_NEW_PRIVS, __ATOMIC_SEQ_CST);
}

#define task_thread_info(p) ((struct thread_info *)(p)->stack)
#define end_of_stack(p) ((unsigned long *)(task_thread_info(p) + 1))
#define task_stack_end_corrupted(p) (*end_of_stack(p) != STACK_END_MAGIC)

#ifndef smp_processor_id
#define raw_smp_processor_id() ((int)current_thread_info()->cpu)
#define smp_processor_id() raw_smp_processor_id()
#endif

static inline unsigned int task_cpu(const struct task_struct *p)
{
	return READ_ONCE(task_thread_info(p)->cpu);
}

static inline void set_tsk_thread_flag(struct task_struct *p, int flag)
{
	__atomic_fetch_or(&task_thread_info(p)->flags, 1UL << flag, __ATOMIC_SEQ_CST);
}

static inline void clear_tsk_thread_flag(struct task_struct *p, int flag)
{
	__atomic_fetch_and(&task_thread_info(p)->flags, ~(1UL << flag), __ATOMIC_SEQ_CST);
}

static inline int test_tsk_thread_flag(struct task_struct *p, int flag)
{
	return (READ_ONCE(task_thread_info(p)->flags) >> flag) & 1;
}

#define set_tsk_need_resched(p) set_tsk_thread_flag((p), TIF_NEED_RESCHED)
#define clear_tsk_need_resched(p) clear_tsk_thread_flag((p), TIF_NEED_RESCHED)
#define test_tsk_need_resched(p) test_tsk_thread_flag((p), TIF_NEED_RESCHED)

static inline bool need_resched(void)
{
	return (READ_ONCE(current_thread_info()->flags) >> TIF_NEED_RESCHED) & 1;
}

static inline int is_idle_task(const struct task_struct *p)
{
	return !!(p->flags & PF_IDLE);
}

/*
 * Sets the current task's state with a full barrier after it, so that the
 * condition the caller tests next is read after the state is visible.
 */
#define __set_current_state(st) WRITE_ONCE(current->state, (st))
#define set_current_state(st)                                     \
	do {                                                          \
		WRITE_ONCE(current->state, (st));                         \
		__atomic_thread_fence(__ATOMIC_SEQ_CST);                  \
	} while (0)

__BEGIN_DECLS

extern struct task_struct init_task;

/* The task running on this CPU. */
struct task_struct *get_current(void);
#define current get_current()

void schedule(void);
void schedule_idle(void);
void schedule_preempt_disabled(void);
int _cond_resched(void);
#define cond_resched() _cond_resched()
int __cond_resched_lock(spinlock_t *lock);
void io_schedule(void);
long io_schedule_timeout(long timeout);
int io_schedule_prepare(void);
void io_schedule_finish(int token);
long schedule_timeout(long timeout);
long schedule_timeout_uninterruptible(long timeout);
long schedule_timeout_interruptible(long timeout);
long schedule_timeout_killable(long timeout);
long schedule_timeout_idle(long timeout);

int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags);
int wake_up_process(struct task_struct *tsk);
int wake_up_state(struct task_struct *tsk, unsigned int state);
void kick_process(struct task_struct *p);
int task_curr(const struct task_struct *p);
/* Ask cpu to reschedule at its next opportunity. */
void resched_cpu(int cpu);
int idle_cpu(int cpu);
int available_idle_cpu(int cpu);
struct task_struct *idle_task(int cpu);
unsigned long wait_task_inactive(struct task_struct *p, long match_state);
/* The CPUs p may run on; 0 or -EINVAL (no usable CPU in the mask). */
int set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask);
void set_user_nice(struct task_struct *p, long nice);

void sched_init(void);
void sched_clock_init(void);
void init_idle(struct task_struct *idle, int cpu);
int sched_fork(unsigned long clone_flags, struct task_struct *p);
void wake_up_new_task(struct task_struct *p);
void schedule_tail(struct task_struct *prev);
void __noreturn do_task_dead(void);
void scheduler_tick(void);
void scheduler_ipi(void);
void sched_show_task(struct task_struct *p);
/* The scheduler's mask update, for a thread that is off every run queue. */
void set_cpus_allowed_common(struct task_struct *p, const struct cpumask *new_mask);
/* The architecture's backtrace of a task's kernel stack (NULL: the current task). */
void show_stack(struct task_struct *tsk, unsigned long *sp);
void show_state_filter(unsigned long state_filter);
void dump_cpu_task(int cpu);
int in_sched_functions(unsigned long addr);
unsigned long nr_running(void);
unsigned long nr_iowait(void);
unsigned long nr_iowait_cpu(int cpu);
void get_iowait_load(unsigned long *nr_waiters, unsigned long *load);
bool single_task_running(void);
u64 task_sched_runtime(struct task_struct *p);
void sched_init_smp(void);
void wake_up_if_idle(int cpu);
void wake_up_nohz_cpu(int cpu);
int get_nohz_timer_target(void);
void force_schedstat_enabled(void);
u64 running_clock(void);
/* Makes stop CPU cpu's stopper: a FIFO task of priority 99 in the stop class (NULL removes it). */
void sched_set_stop_task(int cpu, struct task_struct *stop);
struct cpuidle_state;
/* An idle-state driver's report of the state entered; nothing uses it. */
void sched_idle_set_state(struct cpuidle_state *idle_state);
void preempt_notifier_register(struct preempt_notifier *notifier);
void preempt_notifier_unregister(struct preempt_notifier *notifier);
void preempt_notifier_inc(void);
void preempt_notifier_dec(void);
unsigned long long nr_context_switches(void);
/* The nice value (-20..19); set_user_nice re-weights p; can_nice: p may lower its nice value to nice. */
int task_nice(const struct task_struct *p);
void set_user_nice(struct task_struct *p, long nice);
int can_nice(const struct task_struct *p, const int nice);

/* Frees a task whose last reference was dropped, with its stack (kernel/fork.cpp). */
void __put_task_struct(struct task_struct *t);

/* The architecture's thread set-up and context switch. */
int copy_thread(unsigned long clone_flags, unsigned long stack_start, unsigned long stk_sz,
		struct task_struct *p);
struct task_struct *__switch_to(struct task_struct *prev, struct thread_info *prev_ti,
				struct thread_info *next_ti);

extern int scheduler_running;

/* The "thread_pingpong=" start-up test, run by process 1 (kernel/sched/pingpong.cpp). */
void thread_pingpong_run(void);

__END_DECLS

static inline void get_task_struct(struct task_struct *t)
{
	__atomic_fetch_add(&t->usage.counter, 1, __ATOMIC_SEQ_CST);
}

static inline void put_task_struct(struct task_struct *t)
{
	if (__atomic_sub_fetch(&t->usage.counter, 1, __ATOMIC_SEQ_CST) == 0)
		__put_task_struct(t);
}

#endif
