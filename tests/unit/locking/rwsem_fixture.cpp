// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the reader-writer semaphore tests, beside the
 * scheduler's fixture: slot-numbered semaphores, per-CPU counters carved
 * from the per-CPU section, and grace periods the test ends by hand. The
 * stop-machine stand-in is the grace period synchronize_sched waits for:
 * while the test holds grace periods its caller sleeps until released.
 */
#include <norva/errno.h>
#include <norva/percpu-rwsem.h>
#include <norva/rcu_sync.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/stop_machine.h>
#include <norva/wait.h>

extern "C" {

extern unsigned long host_my_cpu_offset;

/* Per-CPU counters: a pool in the per-CPU section, so per_cpu_ptr reaches
 * each CPU's copy of it. */
static DEFINE_PER_CPU(unsigned int, rfx_pool[16]);
static int rfx_pool_used;
int rfx_alloc_fails;

void __percpu *__alloc_percpu(size_t size, size_t align)
{
	if (rfx_alloc_fails || size != sizeof(unsigned int) || rfx_pool_used == 16)
		return NULL;
	return &rfx_pool[rfx_pool_used++];
}

int rfx_frees;
void free_percpu(void __percpu *ptr)
{
	if (ptr)
		rfx_frees++;
}

/* Grace periods: synchronize_sched's wait, and callbacks posted for one. */
int rfx_gp_hold;	/* callers of synchronize_sched sleep while set */
int rfx_gp_waits;	/* synchronize_sched calls so far */
static DECLARE_WAIT_QUEUE_HEAD(rfx_gp_wq);
static struct callback_head *rfx_cbs[8];
static int rfx_ncbs;

void synchronize_sched(void)
{
	rfx_gp_waits++;
	wait_event(rfx_gp_wq, !READ_ONCE(rfx_gp_hold));
}

void rfx_gp_release(void)
{
	WRITE_ONCE(rfx_gp_hold, 0);
	wake_up_all(&rfx_gp_wq);
}

void call_rcu_sched(struct callback_head *head, rcu_callback_t func)
{
	head->func = func;
	rfx_cbs[rfx_ncbs++] = head;
}

int rfx_cbs_pending(void) { return rfx_ncbs; }

/* Ends a grace period: runs the callbacks posted before it. */
void rfx_cbs_run(void)
{
	struct callback_head *run[8];
	int n = rfx_ncbs;

	for (int i = 0; i < n; i++)
		run[i] = rfx_cbs[i];
	rfx_ncbs = 0;
	for (int i = 0; i < n; i++)
		run[i]->func(run[i]);
}

void rfx_reset(void)
{
	rfx_pool_used = 0;
	rfx_alloc_fails = 0;
	rfx_frees = 0;
	rfx_gp_hold = 0;
	rfx_gp_waits = 0;
	rfx_ncbs = 0;
	for (int cpu = 0; cpu < NR_CPUS; cpu++)
		for (int i = 0; i < 16; i++)
			per_cpu(rfx_pool[i], cpu) = 0;
	host_my_cpu_offset = __per_cpu_offset[0];
}

struct task_struct *rfx_current(void) { return current; }

/* Makes the calling thread count as cpu for this-CPU accesses. */
void rfx_as_cpu(int cpu) { host_my_cpu_offset = __per_cpu_offset[cpu]; }

static struct rw_semaphore rfx_rwsems[2];
static struct percpu_rw_semaphore rfx_psems[2];
static struct rcu_sync rfx_syncs[2];

struct rw_semaphore *rfx_rwsem(int i)
{
	init_rwsem(&rfx_rwsems[i]);
	return &rfx_rwsems[i];
}
long rfx_rwsem_count(struct rw_semaphore *s) { return atomic_long_read(&s->count); }
struct task_struct *rfx_rwsem_owner(struct rw_semaphore *s) { return s->owner; }

struct percpu_rw_semaphore *rfx_psem(int i) { return &rfx_psems[i]; }
int rfx_psem_init(struct percpu_rw_semaphore *s) { return percpu_init_rwsem(s); }
unsigned int rfx_psem_count(struct percpu_rw_semaphore *s, int cpu) { return *per_cpu_ptr(s->read_count, cpu); }
bool rfx_psem_allocated(struct percpu_rw_semaphore *s) { return s->read_count != NULL; }
int rfx_psem_block(struct percpu_rw_semaphore *s) { return s->readers_block; }
struct rcu_sync *rfx_psem_rss(struct percpu_rw_semaphore *s) { return &s->rss; }
void rfx_psem_down_read(struct percpu_rw_semaphore *s) { percpu_down_read(s); }
int rfx_psem_down_read_trylock(struct percpu_rw_semaphore *s) { return percpu_down_read_trylock(s); }
void rfx_psem_up_read(struct percpu_rw_semaphore *s) { percpu_up_read(s); }

struct rcu_sync *rfx_sync(int i)
{
	rcu_sync_init(&rfx_syncs[i], RCU_SCHED_SYNC);
	return &rfx_syncs[i];
}
int rfx_gp_state(struct rcu_sync *r) { return READ_ONCE(r->gp_state); }
int rfx_cb_state(struct rcu_sync *r) { return READ_ONCE(r->cb_state); }
int rfx_gp_count(struct rcu_sync *r) { return READ_ONCE(r->gp_count); }

} /* extern "C" */
