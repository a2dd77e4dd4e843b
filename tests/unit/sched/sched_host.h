// The scheduler tests' view of the kernel: the fixture's slot-numbered
// objects and the kernel functions under test, with opaque types. The
// constants are the kernel's (kconsts.h); view_check.cpp compiles the
// functions after the kernel's own headers.
#ifndef SCHED_HOST_H
#define SCHED_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cerrno> // EINTR, ETIME and EAGAIN: as the host's

#include "kconsts.h"
#endif

struct task_struct;
struct completion;
struct semaphore;
struct wait_queue_head;
struct wait_queue_entry;
struct swait_queue_head;
struct cfs_rq;
struct sched_entity;
struct fx_fair;
struct wait_bit_queue_entry;
struct load_weight;

typedef int (*fx_wake_fn)(struct wait_queue_entry *, unsigned, int, void *);

extern "C" {
extern unsigned long long fx_clock;
extern volatile unsigned long jiffies;
extern int fx_released;
extern int fx_bh_enables;
void fx_boot(int cpus);
struct task_struct *fx_task(int slot);
void fx_make_sleeper(int slot, int cpu, long state);
void fx_make_idle_slot(int slot, int cpu);
void fx_become(int slot);
void fx_become_boot(void);
bool fx_new_kthread(int slot, const char *name, void (*fn)(void *), void *arg, int nice);
long fx_state(int slot);
long fx_wait_woken_marked(long timeout, unsigned int *flags_after);
void __wake_up_pollfree(struct wait_queue_head *wq);
void fx_notifier_register(void);
void fx_notifier_unregister(void);
int fx_notifier_in(void);
int fx_notifier_out(void);
bool fx_need_resched(int slot);
void preempt_notifier_inc(void);
void preempt_notifier_dec(void);
void wake_up_nohz_cpu(int cpu);
void scheduler_tick(void);
void fx_swait(struct swait_queue_head *q);
int fx_bit_wait_after_wakeup(int mode);
void fx_set_state(int slot, long state);
bool fx_new_stopper(int slot, void (*fn)(void *), void *arg);
struct wait_queue_entry *fx_raw_entry(int i);
void fx_wait_var(void *var, volatile int *cond);
int fx_on_rq(int slot);
int fx_usage(int slot);
void fx_unqueue_slot(int slot, long state);
int fx_wake(int slot, unsigned int mask);
void fx_make_stranded(int slot, int cpu, bool user);
int fx_nr_cpus_allowed(int slot);
int fx_task_cpu(int slot);
void fx_printk_ratelimit_reset(void);
void fx_signal_slot(int slot, int sig);
int fx_ipis(int cpu);
int fx_current_slot(void);
bool fx_current_is_idle(void);
const char *fx_current_comm(void);
int fx_preempt_count(void);
void fx_set_preempt_count(int pc);
unsigned long fx_cpsr(void);
int fx_run_until_idle(void);
void fx_exit(void);
void fx_yield(void);
void fx_wake_q_twice(int a, int b);
unsigned int fx_nr_running(int cpu);
bool fx_wake_list_empty(int cpu);
struct task_struct *fx_rq_curr(int cpu);
void fx_set_feature(int nr, bool on);
extern unsigned int sysctl_sched_features;
void sched_ttwu_pending(void);
int idle_cpu(int cpu);

struct completion *fx_completion(int i);
unsigned int fx_done(struct completion *x);
bool fx_completion_waiters(struct completion *x);
struct semaphore *fx_sem(int i, int count);
unsigned int fx_sem_count(struct semaphore *s);
bool fx_sem_waiters(struct semaphore *s);
struct wait_queue_head *fx_wq(int i);
bool fx_wq_active(struct wait_queue_head *wq);
struct swait_queue_head *fx_swq(int i);
struct wait_queue_entry *fx_entry(int i, struct wait_queue_head *wq, bool exclusive, fx_wake_fn func);
int fx_entry_index(struct wait_queue_entry *e);
unsigned int fx_entry_flags(struct wait_queue_entry *e);
void fx_entry_remove(struct wait_queue_head *wq, struct wait_queue_entry *e);
bool fx_entry_queued(struct wait_queue_entry *e);
bool fx_wake_batch(struct wait_queue_head *wq, struct wait_queue_entry *bookmark);
struct wait_queue_entry *fx_bookmark(void);

// Kernel functions under test.
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags);
int wake_up_process(struct task_struct *p);
void complete(struct completion *x);
void complete_all(struct completion *x);
void wait_for_completion(struct completion *x);
unsigned long wait_for_completion_timeout(struct completion *x, unsigned long timeout);
int wait_for_completion_interruptible(struct completion *x);
int wait_for_completion_killable(struct completion *x);
bool try_wait_for_completion(struct completion *x);
bool completion_done(struct completion *x);
void down(struct semaphore *sem);
int down_interruptible(struct semaphore *sem);
int down_killable(struct semaphore *sem);
int down_trylock(struct semaphore *sem);
int down_timeout(struct semaphore *sem, long timeout);
void up(struct semaphore *sem);
void __wake_up(struct wait_queue_head *wq, unsigned int mode, int nr, void *key);
void __wake_up_sync_key(struct wait_queue_head *wq, unsigned int mode, int nr, void *key);
int default_wake_function(struct wait_queue_entry *e, unsigned mode, int flags, void *key);
void prepare_to_wait(struct wait_queue_head *wq, struct wait_queue_entry *e, int state);
long prepare_to_wait_event(struct wait_queue_head *wq, struct wait_queue_entry *e, int state);
void finish_wait(struct wait_queue_head *wq, struct wait_queue_entry *e);
void init_wait_entry(struct wait_queue_entry *e, int flags);
void swake_up_one(struct swait_queue_head *q);
void swake_up_all(struct swait_queue_head *q);

// Bit and variable waits.
#ifndef NORVA_VIEW_CHECK
struct wait_bit_key { void *flags; int bit_nr; unsigned long timeout; };
typedef int wait_bit_action_f(struct wait_bit_key *key, int mode);
#endif
struct wait_bit_queue_entry_host { wait_bit_key key; unsigned char wq_entry[20]; };
struct wait_queue_head *bit_waitqueue(void *word, int bit);
struct wait_queue_head *__var_waitqueue(void *p);
int out_of_line_wait_on_bit(void *word, int bit, wait_bit_action_f *action, unsigned mode);
int out_of_line_wait_on_bit_lock(void *word, int bit, wait_bit_action_f *action, unsigned mode);
void wake_up_bit(void *word, int bit);
void wake_up_var(void *var);
int bit_wait(struct wait_bit_key *key, int mode);
int bit_wait_timeout(struct wait_bit_key *key, int mode);
void init_wait_var_entry(struct wait_bit_queue_entry *wbq_entry, void *var, int flags);

// Spin locks.
#ifndef NORVA_VIEW_CHECK
typedef struct { unsigned int slock; } raw_spinlock_t;
typedef struct { unsigned int lock; } rwlock_t;
#endif
void _raw_spin_lock(raw_spinlock_t *lock);
int _raw_spin_trylock(raw_spinlock_t *lock);
int _raw_spin_trylock_bh(raw_spinlock_t *lock);
void _raw_spin_lock_bh(raw_spinlock_t *lock);
void _raw_spin_unlock_bh(raw_spinlock_t *lock);
unsigned long _raw_spin_lock_irqsave(raw_spinlock_t *lock);
void _raw_spin_unlock_irqrestore(raw_spinlock_t *lock, unsigned long flags);
int _raw_read_trylock(rwlock_t *lock);
int _raw_write_trylock(rwlock_t *lock);
void _raw_read_lock(rwlock_t *lock);
void _raw_write_unlock_irqrestore(rwlock_t *lock, unsigned long flags);

// Fair-class arithmetic.
extern unsigned int sysctl_sched_latency, sysctl_sched_min_granularity;
extern unsigned int sysctl_sched_wakeup_granularity, sysctl_sched_tunable_scaling, sched_nr_latency;
extern unsigned int normalized_sysctl_sched_latency;
void update_sysctl(void);
struct fx_fair *fx_fair_new(void);
struct cfs_rq *fx_fair_cfs(struct fx_fair *f);
struct sched_entity *fx_fair_se(struct fx_fair *f, int i);
void fx_fair_clock(struct fx_fair *f, unsigned long long t);
void fx_se_set(struct sched_entity *se, unsigned long weight, unsigned long long vruntime);
unsigned long long fx_se_vruntime(struct sched_entity *se);
void fx_se_start(struct sched_entity *se, unsigned long long t);
void fx_cfs_set_curr(struct cfs_rq *cfs, struct sched_entity *se);
void fx_cfs_set_min(struct cfs_rq *cfs, unsigned long long v);
unsigned long long fx_cfs_min(struct cfs_rq *cfs);
void fx_cfs_set_queued(struct cfs_rq *cfs, unsigned int nr, unsigned long weight);
void update_curr(struct cfs_rq *cfs_rq);
void place_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int initial);
int wakeup_preempt_entity(struct sched_entity *curr, struct sched_entity *se);
unsigned long long sched_slice(struct cfs_rq *cfs_rq, struct sched_entity *se);
unsigned long long __calc_delta(unsigned long long delta, unsigned long weight, struct load_weight *lw);
}

#endif
