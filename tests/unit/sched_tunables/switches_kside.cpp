// Kernel-side helpers of the scheduler switch and dump tests: the feature
// keys and run-queue locks by number, tasks put on the task list, and the
// stack dumper and capability check the code under test calls.
#include "../../../kernel/sched/sched.h"
#include <norva/list.h>
#include <norva/pid.h>
#include <norva/string.h>

extern "C" {

int st_feat_key(int i) { return static_key_enabled(&sched_feat_keys[i]); }
int st_nr_features(void) { return __SCHED_FEAT_NR; }
int st_schedstats_on(void) { return schedstat_enabled(); }

/* The capability check: granted while st_capable is set. */
int st_capable;
int st_capable_asked;
bool capable(int cap)
{
	st_capable_asked = cap;
	return st_capable;
}

/* show_stack records whom it was asked to dump. */
int st_stacks_shown;
struct task_struct *st_last_stack;
void show_stack(struct task_struct *tsk, unsigned long *sp)
{
	st_stacks_shown++;
	st_last_stack = tsk;
}

int st_rq_locked(int cpu) { return raw_spin_is_locked(&cpu_rq(cpu)->lock); }
void *st_rq_addr(int cpu) { return cpu_rq(cpu); }
void st_double_lock(int a, int b) { double_rq_lock(cpu_rq(a), cpu_rq(b)); }
void st_double_unlock(int a, int b) { double_rq_unlock(cpu_rq(a), cpu_rq(b)); }
void st_rq_lock(int cpu) __no_thread_safety_analysis { raw_spin_lock(&cpu_rq(cpu)->lock); }
void st_rq_unlock(int cpu) __no_thread_safety_analysis { raw_spin_unlock(&cpu_rq(cpu)->lock); }
void st_irq_disable(void) { local_irq_disable(); }
void st_irq_enable(void) { local_irq_enable(); }

/* Task-list membership: tasks come from the scheduler fixture's slots. */
static struct pid st_pid; /* any attached PID marks a task alive */

void st_tasks_reset(void) { INIT_LIST_HEAD(&init_task.tasks); }

void st_task_listed(struct task_struct *p, const char *comm, int pid, struct task_struct *parent,
		    long state, int exit_state, bool alive)
{
	strscpy(p->comm, comm, sizeof(p->comm));
	p->pid = pid;
	p->real_parent = parent;
	p->state = state;
	p->exit_state = exit_state;
	p->thread_pid = alive ? &st_pid : NULL;
	p->flags &= ~PF_WQ_WORKER;
	list_add_tail(&p->tasks, &init_task.tasks);
}

void st_task_set_flags(struct task_struct *p, unsigned long ti_flags)
{
	task_thread_info(p)->flags = ti_flags;
}

char st_state_char(struct task_struct *p) { return task_state_to_char(p); }

} /* extern "C" */
