// SPDX-License-Identifier: GPL-2.0
/*
 * OOM victims and the oom_reaper thread. A victim is marked (TIF_MEMDIE,
 * its group's oom_mm pinned) so that it may use part of the reserves and
 * later requests wait for it; the reaper then unmaps the private and
 * anonymous memory of its address space without waiting for it to exit.
 * The killer can be switched off while tasks are frozen for suspend.
 */
#include <norva/err.h>
#include <norva/freezer.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kthread.h>
#include <norva/mm.h>
#include <norva/mmu_gather.h>
#include <norva/oom.h>
#include <norva/printk.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/wait.h>

extern "C" {

bool oom_killer_disabled;

/* Threads that carry TIF_MEMDIE; oom_victims_wait wakes when none is left. */
static atomic_t oom_victims = ATOMIC_INIT(0);
static DECLARE_WAIT_QUEUE_HEAD(oom_victims_wait);

/* Victims waiting to be reaped, most recent first; each holds a task reference. */
static DEFINE_SPINLOCK(oom_reaper_lock);
static struct task_struct *oom_reaper_list __guarded_by(oom_reaper_lock);
static DECLARE_WAIT_QUEUE_HEAD(oom_reaper_wait);

/* Reap attempts per victim, a tenth of a second apart. */
#define MAX_OOM_REAP_RETRIES 10

static bool test_and_set_tsk_memdie(struct task_struct *tsk)
{
	return (__atomic_fetch_or(&task_thread_info(tsk)->flags, 1UL << TIF_MEMDIE,
				  __ATOMIC_SEQ_CST) >> TIF_MEMDIE) & 1;
}

void mark_oom_victim(struct task_struct *tsk)
{
	struct mm_struct *mm = tsk->mm;

	WARN_ON(oom_killer_disabled);
	if (test_and_set_tsk_memdie(tsk))
		return;
	/* The group's address space is pinned once, by whoever sets it. */
	if (mm && !tsk->signal->oom_mm &&
	    !cmpxchg(&tsk->signal->oom_mm, (struct mm_struct *)nullptr, mm)) {
		mmgrab(tsk->signal->oom_mm);
		set_bit(MMF_OOM_VICTIM, &mm->flags);
	}
	__thaw_task(tsk);
	atomic_inc(&oom_victims);
}

void wake_oom_reaper(struct task_struct *tsk)
{
	/* One address space is queued once. */
	if (test_and_set_bit(MMF_OOM_REAP_QUEUED, &tsk->signal->oom_mm->flags))
		return;
	get_task_struct(tsk);
	{
		nv::guard<spinlock_t> g(&oom_reaper_lock);

		tsk->oom_reaper_list = oom_reaper_list;
		oom_reaper_list = tsk;
	}
	wake_up(&oom_reaper_wait);
}

bool __oom_reap_task_mm(struct mm_struct *mm)
{
	struct vm_area_struct *vma;

	/* From here on a fault that would fill the space fails instead. */
	set_bit(MMF_UNSTABLE, &mm->flags);
	for (vma = mm->mmap; vma; vma = vma->vm_next) {
		if (vma->vm_flags & (VM_LOCKED | VM_HUGETLB | VM_PFNMAP))
			continue;
		/* Shared file mappings keep their pages: others may still use them. */
		if (vma->vm_flags & VM_SHARED)
			continue;
		struct mmu_gather tlb;

		tlb_gather_mmu(&tlb, mm, vma->vm_start, vma->vm_end);
		unmap_page_range(&tlb, vma, vma->vm_start, vma->vm_end, nullptr);
		tlb_finish_mmu(&tlb, vma->vm_start, vma->vm_end);
	}
	return true;
}

static long rss_kb(struct mm_struct *mm, int member)
{
	return (long)get_mm_counter(mm, member) << (PAGE_SHIFT - 10);
}

static bool oom_reap_task_mm(struct task_struct *tsk, struct mm_struct *mm)
{
	bool ret;

	if (!down_read_trylock(&mm->mmap_sem))
		return false;
	/* Its own exit is tearing the space down (or it was reaped): nothing left to do. */
	if (test_bit(MMF_OOM_SKIP, &mm->flags)) {
		up_read(&mm->mmap_sem);
		return true;
	}
	ret = __oom_reap_task_mm(mm);
	if (ret)
		pr_info("oom_reaper: reaped process %d (%s), now anon-rss:%lukB, file-rss:%lukB, shmem-rss:%lukB\n",
			tsk->pid, tsk->comm, rss_kb(mm, MM_ANONPAGES), rss_kb(mm, MM_FILEPAGES),
			rss_kb(mm, MM_SHMEMPAGES));
	up_read(&mm->mmap_sem);
	return ret;
}

static void oom_reap_task(struct task_struct *tsk)
{
	struct mm_struct *mm = tsk->signal->oom_mm;
	int attempts = 0;

	while (attempts++ < MAX_OOM_REAP_RETRIES && !oom_reap_task_mm(tsk, mm))
		schedule_timeout_idle(HZ / 10);
	if (attempts > MAX_OOM_REAP_RETRIES && !test_bit(MMF_OOM_SKIP, &mm->flags))
		pr_info("oom_reaper: unable to reap pid:%d (%s)\n", tsk->pid, tsk->comm);

	tsk->oom_reaper_list = nullptr;
	/* Reaped or given up: the killer may choose another victim now. */
	set_bit(MMF_OOM_SKIP, &mm->flags);
	put_task_struct(tsk);
}

static bool oom_reaper_pending(void)
{
	nv::guard<spinlock_t> g(&oom_reaper_lock);

	return oom_reaper_list != nullptr;
}

static int oom_reaper(void *unused)
{
	set_freezable();
	for (;;) {
		struct task_struct *tsk = nullptr;

		wait_event_interruptible(oom_reaper_wait, oom_reaper_pending() || freezing(current));
		try_to_freeze();
		{
			nv::guard<spinlock_t> g(&oom_reaper_lock);

			if (oom_reaper_list) {
				tsk = oom_reaper_list;
				oom_reaper_list = tsk->oom_reaper_list;
			}
		}
		if (tsk)
			oom_reap_task(tsk);
		cond_resched();
	}
	return 0;
}

void exit_oom_mm(struct mm_struct *mm)
{
	if (!test_bit(MMF_OOM_VICTIM, &mm->flags))
		return;
	__oom_reap_task_mm(mm);
	set_bit(MMF_OOM_SKIP, &mm->flags);
	/* Waits out a reaper that already holds the semaphore; later ones see MMF_OOM_SKIP. */
	down_write(&mm->mmap_sem);
	up_write(&mm->mmap_sem);
}

void exit_oom_victim(void)
{
	clear_tsk_thread_flag(current, TIF_MEMDIE);
	if (!atomic_dec_return(&oom_victims))
		wake_up_all(&oom_victims_wait);
}

void oom_killer_enable(void)
{
	oom_killer_disabled = false;
	pr_info("OOM killer enabled.\n");
}

bool oom_killer_disable(signed long timeout)
{
	signed long ret;

	if (mutex_lock_killable(&oom_lock))
		return false;
	oom_killer_disabled = true;
	mutex_unlock(&oom_lock);

	ret = wait_event_interruptible_timeout(oom_victims_wait, !atomic_read(&oom_victims),
					       timeout);
	if (ret <= 0) {
		oom_killer_enable();
		return false;
	}
	pr_info("OOM killer disabled.\n");
	return true;
}

static int __init oom_init(void)
{
	struct task_struct *reaper = kthread_run(oom_reaper, nullptr, "oom_reaper");

	/* Without the thread victims are still freed, by their own exit. */
	if (IS_ERR(reaper))
		pr_err("oom_reaper: cannot start: %ld\n", PTR_ERR(reaper));
	return 0;
}
subsys_initcall(oom_init);

} /* extern "C" */
