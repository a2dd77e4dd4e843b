/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The OOM killer: when reclaim cannot free memory for an allocation that
 * may not fail, one process is chosen by its badness score and killed, and
 * the oom_reaper thread strips its address space without waiting for it to
 * exit. Callers of out_of_memory hold oom_lock.
 */
#ifndef _NORVA_OOM_H
#define _NORVA_OOM_H

#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/mutex.h>
#include <norva/cpumask.h>
#include <norva/sched/signal.h>
#include <norva/types.h>

struct mem_cgroup;
struct mm_struct;
struct notifier_block;
struct task_struct;
struct zonelist;

#define OOM_SCORE_ADJ_MIN (-1000)
#define OOM_SCORE_ADJ_MAX 1000

enum oom_constraint {
	CONSTRAINT_NONE,
	CONSTRAINT_CPUSET,
	CONSTRAINT_MEMORY_POLICY,
	CONSTRAINT_MEMCG,
};

/* One OOM request: filled by the caller; the last three members are results. */
struct oom_control {
	struct zonelist *zonelist;
	nodemask_t *nodemask;
	struct mem_cgroup *memcg; /* none: system-wide */
	const gfp_t gfp_mask;	  /* 0 from the page-fault fallback */
	const int order;	  /* -1: asked for by the system-request key */
	unsigned long totalpages;
	struct task_struct *chosen; /* holds a reference; OOM_SELECT_ABORT: a victim is dying */
	unsigned long chosen_points;
};

/* The chosen value meaning: selection stopped, an earlier victim is still exiting. */
#define OOM_SELECT_ABORT ((struct task_struct *)-1UL)

__BEGIN_DECLS
/* Serialises OOM kills; the allocator only tries it. */
extern struct mutex oom_lock;
extern int sysctl_panic_on_oom;
extern int sysctl_oom_kill_allocating_task;
extern int sysctl_oom_dump_tasks;

/* Kills a process to free memory; true when progress may be assumed. Holds oom_lock. */
bool out_of_memory(struct oom_control *oc);
/* The badness of p against totalpages pages; 0 when it may not be killed. */
unsigned long oom_badness(struct task_struct *p, struct mem_cgroup *memcg,
			  const nodemask_t *nodemask, unsigned long totalpages);
/* The first thread of p's group that has an address space, task-locked; or none. */
struct task_struct *find_lock_task_mm(struct task_struct *p);
bool process_shares_mm(struct task_struct *p, struct mm_struct *mm);
int register_oom_notifier(struct notifier_block *nb);
int unregister_oom_notifier(struct notifier_block *nb);
/* A user fault ended out of memory: the fault is retried unless the task is dying. */
void pagefault_out_of_memory(void);

/* Victims and the reaper. */
void mark_oom_victim(struct task_struct *tsk);
void wake_oom_reaper(struct task_struct *tsk);
/* The exiting current thread was a victim and has let its address space go. */
void exit_oom_victim(void);
/* Unmaps what can be unmapped cheaply; false when some range was refused for now. */
bool __oom_reap_task_mm(struct mm_struct *mm);
/* The teardown of an address space an OOM victim owns (before its page tables go). */
void exit_oom_mm(struct mm_struct *mm);
bool oom_killer_disable(signed long timeout);
void oom_killer_enable(void);
extern bool oom_killer_disabled;
__END_DECLS

/*
 * The badness of a process holding pages pages (resident, swapped, page
 * tables) with adjustment adj, out of totalpages: each step of adj is worth
 * a thousandth of memory, and an eligible process never scores 0.
 */
static inline unsigned long oom_badness_points(unsigned long pages, long adj,
					       unsigned long totalpages)
{
	long points = (long)pages + adj * (long)(totalpages / 1000);

	return points > 0 ? (unsigned long)points : 1;
}

/* A badness in thousandths of totalpages, as reports and oom_score show it. */
static inline unsigned long oom_badness_per_mille(unsigned long points, unsigned long totalpages)
{
	return points * 1000 / totalpages;
}

/* The group of tsk was chosen by the OOM killer. */
static inline bool tsk_is_oom_victim(struct task_struct *tsk)
{
	return tsk->signal->oom_mm != nullptr;
}

#endif /* _NORVA_OOM_H */
