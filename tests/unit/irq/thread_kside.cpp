// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the interrupt-thread tests: actions whose hard handlers
 * and thread functions return what a test chooses, log "H<i>" and "T<i>"
 * into the chip log, and can hold their thread function at a gate; lookups
 * of an action's threads in the kernel-thread double.
 */
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/irqdesc.h>
#include <norva/kernel.h>
#include <norva/sched.h>
#include <asm/barrier.h>
#include "../../../kernel/irq/internals.h"

extern "C" {

void kt_log_word(const char *w);
int kd_current_index(void);
void kd_run_exit_hooks_of_current(void);

static int devs[4];
static int hard_ret[4], thread_ret[4];
static int gate_closed[4], entered[4], done[4], ran_in[4];
static bool exit_in_thread[4];

static int dev_index(void *dev) { return (int)((int *)dev - devs); }

static irqreturn_t hard_fn(int irq, void *dev)
{
	static const char *const names[] = {"H0", "H1", "H2", "H3"};
	int i = dev_index(dev);

	kt_log_word(names[i]);
	return (irqreturn_t)hard_ret[i];
}

static irqreturn_t thread_fn(int irq, void *dev)
{
	static const char *const names[] = {"T0", "T1", "T2", "T3"};
	int i = dev_index(dev);

	__atomic_store_n(&ran_in[i], kd_current_index(), __ATOMIC_SEQ_CST);
	__atomic_fetch_add(&entered[i], 1, __ATOMIC_SEQ_CST);
	while (__atomic_load_n(&gate_closed[i], __ATOMIC_SEQ_CST))
		cpu_relax();
	kt_log_word(names[i]);
	if (exit_in_thread[i]) {
		exit_in_thread[i] = false;
		kd_run_exit_hooks_of_current();
	}
	__atomic_fetch_add(&done[i], 1, __ATOMIC_SEQ_CST);
	return (irqreturn_t)thread_ret[i];
}

void th_reset(void)
{
	for (int i = 0; i < 4; i++) {
		hard_ret[i] = IRQ_WAKE_THREAD;
		thread_ret[i] = IRQ_HANDLED;
		gate_closed[i] = entered[i] = done[i] = 0;
		ran_in[i] = -2;
		exit_in_thread[i] = false;
	}
	force_irqthreads = false;
}

void *th_dev(int i) { return &devs[i]; }
void th_set_hard_ret(int i, int ret) { hard_ret[i] = ret; }
void th_set_thread_ret(int i, int ret) { thread_ret[i] = ret; }
void th_gate(int i, bool closed) { __atomic_store_n(&gate_closed[i], closed, __ATOMIC_SEQ_CST); }
int th_entered(int i) { return __atomic_load_n(&entered[i], __ATOMIC_SEQ_CST); }
int th_done(int i) { return __atomic_load_n(&done[i], __ATOMIC_SEQ_CST); }
int th_ran_in(int i) { return __atomic_load_n(&ran_in[i], __ATOMIC_SEQ_CST); }
void th_exit_in_thread(int i) { exit_in_thread[i] = true; }
void th_set_forced(bool on) { force_irqthreads = on; }

/* hard: with a hard handler; threaded: with a thread function. */
void kd_wait_idle(void);

/* Returns once the new threads sleep waiting for work. */
int th_request(unsigned int irq, int i, bool hard, bool threaded, unsigned long flags)
{
	int ret = request_threaded_irq(irq, hard ? hard_fn : nullptr, threaded ? thread_fn : nullptr, flags,
				       "kt", &devs[i]);

	kd_wait_idle();
	return ret;
}

static struct irqaction *action_of(unsigned int irq, int i)
{
	for (struct irqaction *a = irq_to_desc(irq)->action; a; a = a->next)
		if (a->dev_id == &devs[i])
			return a;
	return nullptr;
}

int kd_index_of(struct task_struct *t);

/* The thread index (in the double) of action i, or of its secondary; -1 for none. */
int th_thread(unsigned int irq, int i, bool secondary)
{
	struct irqaction *a = action_of(irq, i);

	if (a && secondary)
		a = a->secondary;
	return a && a->thread ? kd_index_of(a->thread) : -1;
}

unsigned long th_thread_flags(unsigned int irq, int i) { return action_of(irq, i)->thread_flags; }
unsigned int th_threads_handled(unsigned int irq)
{
	return (unsigned int)__atomic_load_n(&irq_to_desc(irq)->threads_handled.counter, __ATOMIC_SEQ_CST);
}
int th_threads_active(unsigned int irq)
{
	return __atomic_load_n(&irq_to_desc(irq)->threads_active.counter, __ATOMIC_SEQ_CST);
}
void th_synchronize(unsigned int irq) { synchronize_irq(irq); }
void th_wake_thread(unsigned int irq, int i) { irq_wake_thread(irq, i < 0 ? nullptr : &devs[i]); }
bool th_free(unsigned int irq, int i) { return free_irq(irq, &devs[i]) != nullptr; }

/* Runs action i's woken work once, as its thread would (stepped mode). */
bool th_run(unsigned int irq, int i, bool secondary)
{
	struct irq_desc *desc = irq_to_desc(irq);
	struct irqaction *a = action_of(irq, i);

	if (secondary)
		a = a->secondary;
	if (!(__atomic_fetch_and(&a->thread_flags, ~(1UL << IRQTF_RUNTHREAD), __ATOMIC_SEQ_CST) &
	      (1UL << IRQTF_RUNTHREAD)))
		return false;
	irq_thread_run_once(desc, a);
	return true;
}
}
