/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Cross-CPU function calls: run a short function on other CPUs, in
 * interrupt context there, optionally waiting until it has run.
 *
 *   static void drain(void *info) { ... }
 *   on_each_cpu(drain, NULL, 1);          // every online CPU, this one too
 *   smp_call_function_single(2, drain, NULL, 1);
 *
 * The function runs with interrupts off and must not sleep. Callers are in
 * task context with interrupts on, except for the _async form.
 */
#ifndef _NORVA_SMP_H
#define _NORVA_SMP_H

#include <norva/compiler.h>
#include <norva/llist.h>
#include <norva/types.h>

struct cpumask;

typedef void (*smp_call_func_t)(void *info);
typedef bool (*smp_cond_func_t)(int cpu, void *info);

enum {
	CSD_FLAG_LOCK = 0x01,        /* queued or running: owned by the target */
	CSD_FLAG_SYNCHRONOUS = 0x02, /* the requester waits: unlock after the function */
};

/* One queued request; whoever holds CSD_FLAG_LOCK owns it. */
struct __call_single_data {
	struct llist_node llist;
	smp_call_func_t func;
	void *info;
	unsigned int flags;
} __aligned(16);
typedef struct __call_single_data call_single_data_t;

__BEGIN_DECLS
/* How many CPUs smp_init starts ("maxcpus=", "nosmp"). */
extern unsigned int setup_max_cpus;

int smp_call_function_single(int cpu, smp_call_func_t func, void *info, int wait);
/* Queues the caller's own request; any context. */
int smp_call_function_single_async(int cpu, call_single_data_t *csd);
int smp_call_function_any(const struct cpumask *mask, smp_call_func_t func, void *info, int wait);
/* Every online CPU of mask but the caller. */
void smp_call_function_many(const struct cpumask *mask, smp_call_func_t func, void *info,
			    bool wait);
int smp_call_function(smp_call_func_t func, void *info, int wait);
int on_each_cpu(smp_call_func_t func, void *info, int wait);
void on_each_cpu_mask(const struct cpumask *mask, smp_call_func_t func, void *info, bool wait);
void on_each_cpu_cond(smp_cond_func_t cond_func, smp_call_func_t func, void *info, bool wait,
		      unsigned int gfp_flags);
void kick_all_cpus_sync(void);
void wake_up_all_idle_cpus(void);
/* Runs func(par) in a worker bound to cpu and returns its result. */
int smp_call_on_cpu(unsigned int cpu, int (*func)(void *), void *par, bool phys);

/* The call-function interrupt's handler. */
void generic_smp_call_function_single_interrupt(void);
/* Runs what is queued for this CPU; interrupts off. */
void flush_smp_call_function_queue(bool warn_cpu_offline);

/* Hotplug steps "smpcfd:prepare" and "smpcfd:dying". */
int smpcfd_prepare_cpu(unsigned int cpu);
int smpcfd_dead_cpu(unsigned int cpu);
int smpcfd_dying_cpu(unsigned int cpu);

void call_function_init(void);
/* Brings the secondary CPUs up (process 1, before the initcalls). */
void smp_init(void);

/* The architecture's half of the bring-up. */
void smp_prepare_cpus(unsigned int max_cpus);
void smp_cpus_done(unsigned int max_cpus);
void arch_disable_smp_support(void);
__END_DECLS

#endif /* _NORVA_SMP_H */
