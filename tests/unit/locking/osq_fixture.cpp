// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the spinner-queue tests: each host thread acts as
 * one CPU (its own thread_info, so smp_processor_id and need_resched are
 * that CPU's), and each CPU's osq_node is a separate copy, reached through
 * the per-CPU offsets as after the start-up's per-CPU set-up.
 */
#include <norva/osq_lock.h>
#include <norva/percpu.h>
#include <norva/sched.h>
#include <norva/string.h>

DECLARE_PER_CPU(struct optimistic_spin_node, osq_node);

extern "C" {

union thread_union init_thread_union __aligned(THREAD_SIZE);
unsigned long __per_cpu_offset[NR_CPUS];

static struct optimistic_spin_node osqfx_copies[NR_CPUS];
static struct thread_info osqfx_cpu_ti[NR_CPUS];

void osqfx_setup(void)
{
	for (int cpu = 0; cpu < NR_CPUS; cpu++) {
		__per_cpu_offset[cpu] = (unsigned long)&osqfx_copies[cpu] - (unsigned long)&osq_node;
		memset(&osqfx_cpu_ti[cpu], 0, sizeof(osqfx_cpu_ti[cpu]));
		osqfx_cpu_ti[cpu].cpu = (u32)cpu;
	}
	memset(osqfx_copies, 0, sizeof(osqfx_copies));
}

/* Makes the calling host thread CPU cpu. */
void osqfx_become_cpu(int cpu)
{
	host_current_thread_info = &osqfx_cpu_ti[cpu];
}

void osqfx_set_need_resched(int cpu, bool on)
{
	if (on)
		__atomic_fetch_or(&osqfx_cpu_ti[cpu].flags, 1UL << TIF_NEED_RESCHED, __ATOMIC_SEQ_CST);
	else
		__atomic_fetch_and(&osqfx_cpu_ti[cpu].flags, ~(1UL << TIF_NEED_RESCHED), __ATOMIC_SEQ_CST);
}

struct optimistic_spin_queue *osqfx_queue(void)
{
	static struct optimistic_spin_queue q;

	osq_lock_init(&q);
	return &q;
}

int osqfx_tail(struct optimistic_spin_queue *q)
{
	return __atomic_load_n(&q->tail.counter, __ATOMIC_SEQ_CST);
}

/* The CPU number of cpu's successor and predecessor links (-1: none). */
int osqfx_next_cpu(int cpu)
{
	struct optimistic_spin_node *n = READ_ONCE(osqfx_copies[cpu].next);
	return n ? (int)(n - osqfx_copies) : -1;
}

int osqfx_prev_cpu(int cpu)
{
	struct optimistic_spin_node *n = READ_ONCE(osqfx_copies[cpu].prev);
	return n ? (int)(n - osqfx_copies) : -1;
}

} /* extern "C" */
