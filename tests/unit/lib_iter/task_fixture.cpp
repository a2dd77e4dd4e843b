// SPDX-License-Identifier: GPL-2.0
/*
 * Tasks for the system-call inspection tests: a task with its own kernel
 * stack whose saved user registers the test sets, the running task, and
 * the scheduler's wait for a task to leave its CPU, answering with switch
 * counts the test chooses.
 */
#include <asm/ptrace.h>
#include <asm/switch_to.h>
#include <asm/thread_info.h>
#include <norva/sched.h>
#include <norva/string.h>

static union thread_union target_stack __aligned(THREAD_SIZE);
static struct task_struct target_task, *running = &init_task;
static unsigned long switch_counts[2];
static int waits;

extern "C" {

struct task_struct *get_current(void) { return running; }

unsigned long wait_task_inactive(struct task_struct *p, long match_state)
{
	return switch_counts[waits++ & 1];
}

/* A sleeping task with the given saved registers r0-r5, sp, pc, ORIG_r0. */
struct task_struct *host_task_in_syscall(long state, int nr, const unsigned long regs[9])
{
	memset(&target_stack, 0, sizeof(target_stack));
	memset(&target_task, 0, sizeof(target_task));
	target_task.state = state;
	target_task.stack = &target_stack;
	target_stack.thread_info.syscall = (u32)nr;
	struct pt_regs *r = task_pt_regs(&target_task);
	for (int k = 0; k < 6; k++)
		r->uregs[k] = regs[k];
	r->ARM_sp = regs[6];
	r->ARM_pc = regs[7];
	r->ARM_ORIG_r0 = regs[8];
	return &target_task;
}

void host_task_drop_stack(struct task_struct *t) { t->stack = NULL; }
void host_set_current(struct task_struct *t) { running = t ? t : &init_task; }
/* The two switch counts wait_task_inactive reports in turn. */
void host_switch_counts(unsigned long first, unsigned long second)
{
	switch_counts[0] = first;
	switch_counts[1] = second;
	waits = 0;
}
int host_waits(void) { return waits; }

} /* extern "C" */
