// SPDX-License-Identifier: GPL-2.0
/*
 * The OOM killer. Each process has a badness score: the pages it would
 * give back (resident, swapped, page tables) plus oom_score_adj
 * thousandths of memory. The process with the highest score is killed,
 * or an eligible child of it in its place; a victim still exiting makes
 * later requests wait for it instead of killing again. Also the fault path
 * that ran out of memory.
 */
#include <norva/err.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/notifier.h>
#include <norva/oom.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/swap.h>
#include <norva/vmstat.h>

#include "oom_kill_internal.h"

extern "C" {

DEFINE_MUTEX(oom_lock);
EXPORT_SYMBOL_GPL(oom_lock);

static BLOCKING_NOTIFIER_HEAD(oom_notify_list);

static bool is_global_init(struct task_struct *p)
{
	return p->tgid == 1;
}

/* Never killed: the global init and kernel threads. */
static bool oom_unkillable_task(struct task_struct *p)
{
	return is_global_init(p) || (p->flags & PF_KTHREAD);
}

struct task_struct *find_lock_task_mm(struct task_struct *p)
	__no_thread_safety_analysis /* returns with the found thread's alloc_lock held */
{
	struct task_struct *t;

	rcu_read_lock();
	for_each_thread(p, t) {
		task_lock(t);
		if (likely(t->mm)) {
			rcu_read_unlock();
			return t;
		}
		task_unlock(t);
	}
	rcu_read_unlock();
	return nullptr;
}

bool process_shares_mm(struct task_struct *p, struct mm_struct *mm)
{
	struct task_struct *t;

	for_each_thread(p, t) {
		struct mm_struct *t_mm = READ_ONCE(t->mm);

		if (t_mm)
			return t_mm == mm;
	}
	return false;
}

/* A vfork child whose parent still shares its address space. */
static bool is_vfork_child(struct task_struct *t)
{
	return t->vfork_done && t->real_parent && t->real_parent->mm == t->mm;
}

unsigned long oom_badness(struct task_struct *p, struct mem_cgroup *memcg,
			  const nodemask_t *nodemask, unsigned long totalpages)
	__no_thread_safety_analysis /* releases the lock find_lock_task_mm took */
{
	unsigned long pages;
	long adj;

	if (oom_unkillable_task(p))
		return 0;
	p = find_lock_task_mm(p);
	if (!p)
		return 0;

	adj = (long)p->signal->oom_score_adj;
	if (adj == OOM_SCORE_ADJ_MIN || test_bit(MMF_OOM_SKIP, &p->mm->flags) ||
	    is_vfork_child(p)) {
		task_unlock(p);
		return 0;
	}
	pages = get_mm_rss(p->mm) + get_mm_counter(p->mm, MM_SWAPENTS) +
		(unsigned long)atomic_long_read(&p->mm->pgtables_bytes) / PAGE_SIZE;
	task_unlock(p);
	return oom_badness_points(pages, adj, totalpages);
}
EXPORT_SYMBOL_GPL(oom_badness);

/* The group test of task_will_free_mem: the whole group is on its way out. */
static bool __task_will_free_mem(struct task_struct *task)
{
	struct signal_struct *sig = task->signal;

	if (sig->flags & SIGNAL_GROUP_COREDUMP)
		return false;
	if (sig->flags & SIGNAL_GROUP_EXIT)
		return true;
	if (thread_group_empty(task) && (task->flags & PF_EXITING))
		return true;
	return false;
}

/* The task's memory goes soon without a kill; its address space must be stable. */
static bool task_will_free_mem(struct task_struct *task)
{
	struct mm_struct *mm = task->mm;
	struct task_struct *p;
	bool ret = true;

	if (!mm)
		return false;
	if (!__task_will_free_mem(task))
		return false;
	if (test_bit(MMF_OOM_SKIP, &mm->flags))
		return false;
	if (atomic_read(&mm->mm_users) <= 1)
		return true;

	rcu_read_lock();
	for_each_process(p) {
		if (!process_shares_mm(p, mm))
			continue;
		if (same_thread_group(task, p))
			continue;
		ret = __task_will_free_mem(p);
		if (!ret)
			break;
	}
	rcu_read_unlock();
	return ret;
}

static bool is_sysrq_oom(struct oom_control *oc)
{
	return oc->order == -1;
}

static bool is_memcg_oom(struct oom_control *oc)
{
	return oc->memcg != nullptr;
}

static enum oom_constraint constrained_alloc(struct oom_control *oc)
{
	oc->totalpages = totalram_pages + (unsigned long)total_swap_pages;
	/* One node and no memory policies: nothing narrows a system-wide OOM. */
	oc->nodemask = nullptr;
	return CONSTRAINT_NONE;
}

static int oom_evaluate_task(struct task_struct *task, void *arg)
{
	struct oom_control *oc = (struct oom_control *)arg;
	unsigned long points;

	if (oom_unkillable_task(task))
		return 0;

	/* A victim still exiting will free memory: wait for it. */
	if (!is_sysrq_oom(oc) && tsk_is_oom_victim(task)) {
		if (test_bit(MMF_OOM_SKIP, &task->signal->oom_mm->flags))
			return 0;
		if (oc->chosen)
			put_task_struct(oc->chosen);
		oc->chosen = OOM_SELECT_ABORT;
		return 1;
	}

	if (task->signal->oom_flag_origin) {
		points = ULONG_MAX;
		goto select;
	}
	points = oom_badness(task, nullptr, oc->nodemask, oc->totalpages);
	if (!points || points < oc->chosen_points)
		return 0;
	/* On a tie the group leader met first stays. */
	if (points == oc->chosen_points && thread_group_leader(oc->chosen))
		return 0;
select:
	if (oc->chosen)
		put_task_struct(oc->chosen);
	get_task_struct(task);
	oc->chosen = task;
	oc->chosen_points = points;
	return 0;
}

static void select_bad_process(struct oom_control *oc)
{
	struct task_struct *p;

	rcu_read_lock();
	for_each_process(p)
		if (oom_evaluate_task(p, oc))
			break;
	rcu_read_unlock();
	oc->chosen_points = oom_badness_per_mille(oc->chosen_points, oc->totalpages);
}

static void __oom_kill_process(struct task_struct *victim)
	__no_thread_safety_analysis /* releases the lock find_lock_task_mm took */
{
	struct task_struct *p;
	struct mm_struct *mm;
	bool can_oom_reap = true;

	p = find_lock_task_mm(victim);
	if (!p) {
		put_task_struct(victim);
		return;
	}
	if (victim != p) {
		get_task_struct(p);
		put_task_struct(victim);
		victim = p;
	}

	mm = victim->mm;
	mmgrab(mm);
	count_vm_event(OOM_KILL);

	do_send_sig_info(SIGKILL, SEND_SIG_FORCED, victim, PIDTYPE_TGID);
	mark_oom_victim(victim);
	pr_err("Killed process %d (%s) total-vm:%lukB, anon-rss:%lukB, file-rss:%lukB, shmem-rss:%lukB\n",
	       victim->pid, victim->comm, mm->total_vm << (PAGE_SHIFT - 10),
	       get_mm_counter(mm, MM_ANONPAGES) << (PAGE_SHIFT - 10),
	       get_mm_counter(mm, MM_FILEPAGES) << (PAGE_SHIFT - 10),
	       get_mm_counter(mm, MM_SHMEMPAGES) << (PAGE_SHIFT - 10));
	task_unlock(victim);

	/* Other processes on the same address space die with it, or it cannot be freed. */
	rcu_read_lock();
	for_each_process(p) {
		if (!process_shares_mm(p, mm))
			continue;
		if (same_thread_group(p, victim))
			continue;
		if (is_global_init(p)) {
			can_oom_reap = false;
			set_bit(MMF_OOM_SKIP, &mm->flags);
			pr_info("oom killer %d (%s) has mm pinned by %d (%s)\n", victim->pid,
				victim->comm, p->pid, p->comm);
			continue;
		}
		if (unlikely(p->flags & PF_KTHREAD))
			continue;
		do_send_sig_info(SIGKILL, SEND_SIG_FORCED, p, PIDTYPE_TGID);
	}
	rcu_read_unlock();

	if (can_oom_reap)
		wake_oom_reaper(victim);
	mmdrop(mm);
	put_task_struct(victim);
}

static DEFINE_RATELIMIT_STATE(oom_rs, 5 * HZ, 10);

static void oom_kill_process(struct oom_control *oc, const char *message)
{
	struct task_struct *p = oc->chosen;
	unsigned int points = (unsigned int)oc->chosen_points;
	struct task_struct *victim = p;
	struct task_struct *child, *t;
	unsigned int victim_points = 0;

	/* Already on its way out: let it use the reserves, and reap it. */
	task_lock(p);
	if (task_will_free_mem(p)) {
		mark_oom_victim(p);
		wake_oom_reaper(p);
		task_unlock(p);
		put_task_struct(p);
		return;
	}
	task_unlock(p);

	if (__ratelimit(&oom_rs))
		dump_header(oc, p);
	pr_err("%s: Kill process %d (%s) score %u or sacrifice child\n", message, p->pid,
	       p->comm, points);

	/* Any eligible child dies in the parent's place, the highest scoring first. */
	read_lock(&tasklist_lock);
	get_task_struct(p);
	for_each_thread(p, t) {
		list_for_each_entry(child, &t->children, sibling) {
			unsigned int child_points;

			if (process_shares_mm(child, p->mm))
				continue;
			child_points = (unsigned int)oom_badness(child, oc->memcg, oc->nodemask,
								 oc->totalpages);
			if (child_points > victim_points) {
				put_task_struct(victim);
				victim = child;
				victim_points = child_points;
				get_task_struct(victim);
			}
		}
	}
	read_unlock(&tasklist_lock);
	/* The extra reference taken for the walk. */
	put_task_struct(p);

	__oom_kill_process(victim);
}

bool out_of_memory(struct oom_control *oc)
{
	unsigned long freed = 0;
	enum oom_constraint constraint;

	if (oom_killer_disabled)
		return false;

	if (!is_memcg_oom(oc)) {
		blocking_notifier_call_chain(&oom_notify_list, 0, &freed);
		if (freed > 0)
			return true;
	}

	/* Dying already: it gets the reserves and the reaper, nobody else dies. */
	if (task_will_free_mem(current)) {
		mark_oom_victim(current);
		wake_oom_reaper(current);
		return true;
	}

	/* Without __GFP_FS reclaim had little chance: better fail than kill. */
	if (oc->gfp_mask && !(oc->gfp_mask & __GFP_FS))
		return true;

	constraint = constrained_alloc(oc);
	check_panic_on_oom(oc, constraint);

	if (!is_memcg_oom(oc) && sysctl_oom_kill_allocating_task && current->mm &&
	    !oom_unkillable_task(current) && current->signal->oom_score_adj != OOM_SCORE_ADJ_MIN) {
		get_task_struct(current);
		oc->chosen = current;
		oom_kill_process(oc, "Out of memory (oom_kill_allocating_task)");
		return true;
	}

	select_bad_process(oc);
	if (!oc->chosen) {
		dump_header(oc, nullptr);
		pr_warn("Out of memory and no killable processes...\n");
		if (!is_sysrq_oom(oc) && !is_memcg_oom(oc))
			panic("System is deadlocked on memory\n");
	}
	if (oc->chosen && oc->chosen != OOM_SELECT_ABORT)
		oom_kill_process(oc, !is_memcg_oom(oc) ? "Out of memory" : "Memory cgroup out of memory");
	return !!oc->chosen;
}

int register_oom_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_register(&oom_notify_list, nb);
}
EXPORT_SYMBOL_GPL(register_oom_notifier);

int unregister_oom_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_unregister(&oom_notify_list, nb);
}
EXPORT_SYMBOL_GPL(unregister_oom_notifier);

static DEFINE_RATELIMIT_STATE(pfoom_rs, 5 * HZ, 10);

void pagefault_out_of_memory(void)
{
	/* A victim has its SIGKILL pending: it dies on the way out. */
	if (fatal_signal_pending(current))
		return;
	if (__ratelimit(&pfoom_rs))
		pr_warn("Huh VM_FAULT_OOM leaked out to the #PF handler. Retrying PF\n");
}

} /* extern "C" */
