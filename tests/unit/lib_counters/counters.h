// What the counter tests see of the kernel: opaque records, the glue calls
// of kglue.cpp, the kernel entry points, and the CPU fixture of cpus.cpp.
#ifndef NORVA_TESTS_LIB_COUNTERS_H
#define NORVA_TESTS_LIB_COUNTERS_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "kconsts.h"

typedef int64_t s64;
typedef int32_t s32;
struct percpu_ref;
struct percpu_counter;
typedef void(percpu_ref_func_t)(percpu_ref *);

constexpr unsigned kGfp = GFP_KERNEL;
enum { INIT_ATOMIC = 1, INIT_DEAD = 2 };
enum { REF_ATOMIC = 1, REF_DEAD = 2 };
constexpr unsigned long kBias = 0x80000000UL;

extern "C" {
percpu_ref *t_ref_new(void);
void t_ref_get(percpu_ref *ref);
void t_ref_put(percpu_ref *ref);
bool t_ref_tryget(percpu_ref *ref);
bool t_ref_tryget_live(percpu_ref *ref);
bool t_ref_is_zero(percpu_ref *ref);
void t_ref_kill(percpu_ref *ref);
long t_ref_count(percpu_ref *ref);
unsigned long t_ref_flags(percpu_ref *ref);
unsigned long t_ref_percpu(percpu_ref *ref, unsigned int cpu);
bool t_ref_switching(percpu_ref *ref);

int percpu_ref_init(percpu_ref *ref, percpu_ref_func_t *release, unsigned int flags, unsigned gfp);
void percpu_ref_exit(percpu_ref *ref);
void percpu_ref_switch_to_atomic(percpu_ref *ref, percpu_ref_func_t *confirm);
void percpu_ref_switch_to_atomic_sync(percpu_ref *ref);
void percpu_ref_switch_to_percpu(percpu_ref *ref);
void percpu_ref_kill_and_confirm(percpu_ref *ref, percpu_ref_func_t *confirm);
void percpu_ref_reinit(percpu_ref *ref);

percpu_counter *t_counter_new(void);
s64 t_counter_read(percpu_counter *fbc);
s32 t_counter_delta(percpu_counter *fbc, unsigned int cpu);
void t_counter_lock(percpu_counter *fbc);
void t_counter_unlock(percpu_counter *fbc);
bool t_counter_initialized(percpu_counter *fbc);

int __percpu_counter_init(percpu_counter *fbc, s64 amount, unsigned gfp, void *key);
void percpu_counter_destroy(percpu_counter *fbc);
void percpu_counter_set(percpu_counter *fbc, s64 amount);
void percpu_counter_add_batch(percpu_counter *fbc, s64 amount, s32 batch);
s64 __percpu_counter_sum(percpu_counter *fbc);
int __percpu_counter_compare(percpu_counter *fbc, s64 rhs, s32 batch);
int compute_batch_value(unsigned int cpu);
int percpu_counter_cpu_dead(unsigned int cpu);
extern int percpu_counter_batch;

void kfree(const void *p);
void host_kmalloc_fail_next(int n);
long host_rcu_pending();
void host_rcu_grace_period();
}

int host_sleepers();

// The CPU fixture: 8 possible CPUs; host threads stand for CPUs by running
// each operation on_cpu, which makes it the running CPU for that operation.
// Operations of different threads take turns (the host build has one
// per-CPU offset register), so each is whole, as with preemption disabled.
constexpr unsigned kCpus = 8;
void cpus_reset(unsigned online_mask);
void set_online(unsigned cpu, bool on);
void on_cpu(unsigned cpu, const std::function<void()> &fn);
// Per-CPU allocations that fail from now on (until reset).
void percpu_alloc_fail(bool fail);
long percpu_live();

#endif
