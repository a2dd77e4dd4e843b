// The mutex tests' view of the kernel: the fixture's slot-numbered mutexes
// and contexts, and the functions under test, with opaque types.
#ifndef MUTEX_HOST_H
#define MUTEX_HOST_H

#include <functional>

#include "../sched/sched_host.h"

struct mutex;
struct ww_mutex;
struct ww_acquire_ctx;
typedef struct { int counter; } atomic_t;

constexpr unsigned long MOF_WAITERS = 0x1, MOF_HANDOFF = 0x2, MOF_PICKUP = 0x4;
constexpr int EALREADY_ = 114, EDEADLK_ = 35;

extern "C" {
struct mutex *mfx_mutex(int i);
unsigned long mfx_owner(struct mutex *m);
int mfx_waiters(struct mutex *m);
unsigned long mfx_task_word(int slot);
struct ww_mutex *mfx_ww(int i);
struct mutex *mfx_ww_base(struct ww_mutex *w);
struct ww_acquire_ctx *mfx_ww_ctx_of(struct ww_mutex *w);
struct ww_acquire_ctx *mfx_ctx(int i, int slot, unsigned long stamp, bool wait_die);
unsigned int mfx_ctx_acquired(struct ww_acquire_ctx *c);
unsigned int mfx_ctx_wounded(struct ww_acquire_ctx *c);

void mutex_lock(struct mutex *lock);
int mutex_lock_interruptible(struct mutex *lock);
int mutex_lock_killable(struct mutex *lock);
void mutex_lock_io(struct mutex *lock);
int mutex_trylock(struct mutex *lock);
void mutex_unlock(struct mutex *lock);
bool mutex_is_locked(struct mutex *lock);
int atomic_dec_and_mutex_lock(atomic_t *cnt, struct mutex *lock);
int ww_mutex_lock(struct ww_mutex *lock, struct ww_acquire_ctx *ctx);
int ww_mutex_lock_interruptible(struct ww_mutex *lock, struct ww_acquire_ctx *ctx);
void ww_mutex_unlock(struct ww_mutex *lock);
unsigned long nr_iowait(void);
}

// A kernel thread in slot running body, then exiting; body must outlive it.
inline void mfx_thread_entry(void *arg)
{
	(*static_cast<std::function<void()> *>(arg))();
	fx_exit();
}

inline bool mfx_spawn(int slot, std::function<void()> *body)
{
	return fx_new_kthread(slot, "locker", mfx_thread_entry, body, 0);
}

#endif
