// The priority-inheritance mutex tests' view of the kernel: the fixture's
// slot-numbered rt_mutexes, proxy waiters and priority read-outs, and the
// functions under test, with opaque types.
#ifndef RTMUTEX_HOST_H
#define RTMUTEX_HOST_H

struct rt_mutex;

extern "C" {
extern int max_lock_depth;
struct rt_mutex *rfx_mutex(int i);
struct task_struct *rfx_owner(struct rt_mutex *m);
bool rfx_has_waiters(struct rt_mutex *m);
int rfx_set_fifo(int slot, int priority);
int rfx_prio(int slot);
int rfx_normal_prio(int slot);
bool rfx_rt_class(int slot);
bool rfx_blocked(int slot);
int rfx_start_proxy(struct rt_mutex *m, int slot);
void rfx_remove_proxy(struct rt_mutex *m, int slot);
void rt_mutex_lock(struct rt_mutex *lock);
int rt_mutex_trylock(struct rt_mutex *lock);
void rt_mutex_unlock(struct rt_mutex *lock);
}

#endif
