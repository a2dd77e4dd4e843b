// The reader-writer semaphore tests' view of the kernel: the fixture's
// slot-numbered semaphores and gates, its grace-period controls, and the
// functions under test, with opaque types.
#ifndef RWSEM_HOST_H
#define RWSEM_HOST_H

#include <functional>

#include "../sched/sched_host.h"

struct rw_semaphore;
struct percpu_rw_semaphore;
struct rcu_sync;

constexpr int GP_IDLE_ = 0, GP_PENDING_ = 1, GP_PASSED_ = 2;
constexpr int CB_IDLE_ = 0, CB_PENDING_ = 1, CB_REPLAY_ = 2;
constexpr int ENOMEM_ = 12;

extern "C" {
extern int rfx_alloc_fails, rfx_frees, rfx_gp_hold, rfx_gp_waits;
void rfx_reset(void);
struct task_struct *rfx_current(void);
void rfx_as_cpu(int cpu);
void rfx_gp_release(void);
int rfx_cbs_pending(void);
void rfx_cbs_run(void);

struct rw_semaphore *rfx_rwsem(int i);
long rfx_rwsem_count(struct rw_semaphore *s);
struct task_struct *rfx_rwsem_owner(struct rw_semaphore *s);

struct percpu_rw_semaphore *rfx_psem(int i);
int rfx_psem_init(struct percpu_rw_semaphore *s);
unsigned int rfx_psem_count(struct percpu_rw_semaphore *s, int cpu);
bool rfx_psem_allocated(struct percpu_rw_semaphore *s);
int rfx_psem_block(struct percpu_rw_semaphore *s);
struct rcu_sync *rfx_psem_rss(struct percpu_rw_semaphore *s);
void rfx_psem_down_read(struct percpu_rw_semaphore *s);
int rfx_psem_down_read_trylock(struct percpu_rw_semaphore *s);
void rfx_psem_up_read(struct percpu_rw_semaphore *s);

struct rcu_sync *rfx_sync(int i);
int rfx_gp_state(struct rcu_sync *r);
int rfx_cb_state(struct rcu_sync *r);
int rfx_gp_count(struct rcu_sync *r);

void rcu_sync_enter_start(struct rcu_sync *rsp);
void rcu_sync_enter(struct rcu_sync *rsp);
void rcu_sync_exit(struct rcu_sync *rsp);
void rcu_sync_dtor(struct rcu_sync *rsp);

void percpu_free_rwsem(struct percpu_rw_semaphore *sem);
void percpu_down_write(struct percpu_rw_semaphore *sem);
void percpu_up_write(struct percpu_rw_semaphore *sem);

void down_read(struct rw_semaphore *sem);
int down_read_trylock(struct rw_semaphore *sem);
int down_read_killable(struct rw_semaphore *sem);
void up_read(struct rw_semaphore *sem);
void down_write(struct rw_semaphore *sem);
int down_write_trylock(struct rw_semaphore *sem);
int down_write_killable(struct rw_semaphore *sem);
void up_write(struct rw_semaphore *sem);
void downgrade_write(struct rw_semaphore *sem);
}

// A kernel thread in slot running body, then exiting; body must outlive it.
inline void rfx_thread_entry(void *arg)
{
	(*static_cast<std::function<void()> *>(arg))();
	fx_exit();
}

inline bool rfx_spawn(int slot, std::function<void()> *body)
{
	return fx_new_kthread(slot, "rwsem", rfx_thread_entry, body, 0);
}

#endif
