// SPDX-License-Identifier: GPL-2.0
/*
 * The OOM report: the request that failed, a stack dump, the memory
 * summary, and one line per process the killer could pick; and the
 * vm.panic_on_oom check that may end the system instead.
 */
#include <norva/cred.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/oom.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/uidgid.h>
#include <norva/user_namespace.h>
#include <norva/vmstat.h>

#include "oom_kill_internal.h"
#include "slab.h"

extern "C" {

static void dump_tasks(struct oom_control *oc)
	__no_thread_safety_analysis /* releases the lock find_lock_task_mm took */
{
	struct task_struct *p, *task;

	pr_info("Tasks state (memory values in pages):\n");
	pr_info("[  pid  ]   uid  tgid total_vm      rss pgtables_bytes swapents oom_score_adj name\n");
	rcu_read_lock();
	for_each_process(p) {
		if (p->tgid == 1 || (p->flags & PF_KTHREAD))
			continue;
		task = find_lock_task_mm(p);
		if (!task)
			continue;
		pr_info("[%7d] %5d %5d %8lu %8lu %8ld %8lu         %5hd %s\n", task->pid,
			(int)from_kuid(&init_user_ns, task_uid(task)), task->tgid, task->mm->total_vm,
			get_mm_rss(task->mm), (long)atomic_long_read(&task->mm->pgtables_bytes),
			get_mm_counter(task->mm, MM_SWAPENTS), task->signal->oom_score_adj,
			task->comm);
		task_unlock(task);
	}
	rcu_read_unlock();
}

/* Unreclaimable slab beyond all the LRU pages: the kernel itself holds the memory. */
static bool is_dump_unreclaim_slabs(void)
{
	unsigned long nr_lru = global_node_page_state(NR_ACTIVE_ANON) +
			       global_node_page_state(NR_INACTIVE_ANON) +
			       global_node_page_state(NR_ACTIVE_FILE) +
			       global_node_page_state(NR_INACTIVE_FILE) +
			       global_node_page_state(NR_ISOLATED_ANON) +
			       global_node_page_state(NR_ISOLATED_FILE) +
			       global_node_page_state(NR_UNEVICTABLE);

	return global_node_page_state(NR_SLAB_UNRECLAIMABLE) > nr_lru;
}

void dump_header(struct oom_control *oc, struct task_struct *p)
{
	pr_warn("%s invoked oom-killer: gfp_mask=%#x(%pGg), nodemask=, order=%d, oom_score_adj=%hd\n",
		current->comm, oc->gfp_mask, &oc->gfp_mask, oc->order,
		current->signal->oom_score_adj);
	dump_stack();
	show_mem(1, oc->nodemask);
	if (is_dump_unreclaim_slabs())
		dump_unreclaimable_slab();
	if (sysctl_oom_dump_tasks)
		dump_tasks(oc);
}

void check_panic_on_oom(struct oom_control *oc, enum oom_constraint constraint)
{
	if (likely(!sysctl_panic_on_oom))
		return;
	if (sysctl_panic_on_oom != 2 && constraint != CONSTRAINT_NONE)
		return;
	if (oc->order == -1)
		return;
	dump_header(oc, nullptr);
	panic("Out of memory: %s panic_on_oom is enabled\n",
	      sysctl_panic_on_oom == 2 ? "compulsory" : "system-wide");
}

} /* extern "C" */
