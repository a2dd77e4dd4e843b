// SPDX-License-Identifier: GPL-2.0
/*
 * Address-space lifetime: an mm_struct is made empty for exec (mm_alloc),
 * copied at fork (dup_mm), shared by threads and borrowed by kernel
 * threads, and freed in two stages: the last user (mm_users) tears the
 * mappings down (mmput), the last reference (mm_count) frees the structure
 * (mmdrop). mm_release is the step of exit and exec that wakes a vfork
 * parent and clears a thread's tid word.
 */
#include <norva/bug.h>
#include <norva/completion.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/futex.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/ptrace.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/user_namespace.h>
#include <asm/pgtable.h>
#include <asm/uaccess.h>

#include "fork_internal.h"

extern "C" {

static struct kmem_cache *mm_cachep;

/* Flags a new address space takes from its creator's: dumpable, dump filter, no huge pages. */
#define MMF_INIT_MASK 0x010007FFUL
#define VM_INIT_DEF_MASK 0x40000000UL
/* The default dump filter (private and shared anonymous, ELF headers, private huge pages), in place. */
static unsigned long default_dump_filter = 0x33UL << 2;

static int __init coredump_filter_setup(char *s)
{
	unsigned long val = 0;
	char *end;

	val = simple_strtoul(s, &end, 0);
	default_dump_filter = (val & 0x1ffUL) << 2;
	return 1;
}
__setup("coredump_filter=", coredump_filter_setup);

void __init mm_cache_init(void)
{
	/* saved_auxv is the only part copied to or from user space. */
	mm_cachep = kmem_cache_create_usercopy("mm_struct", sizeof(struct mm_struct), 0,
					       SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT,
					       offsetof(struct mm_struct, saved_auxv),
					       sizeof_field(struct mm_struct, saved_auxv), NULL);
}

void set_dumpable(struct mm_struct *mm, int value)
{
	unsigned long old, val;

	if (WARN_ON((unsigned int)value > 2))
		return;
	old = READ_ONCE(mm->flags);
	do {
		val = (old & ~3UL) | (unsigned long)value;
	} while (!__atomic_compare_exchange_n(&mm->flags, &old, val, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
}

static struct mm_struct *mm_init(struct mm_struct *mm, struct task_struct *p, struct user_namespace *user_ns)
{
	mm->mmap = NULL;
	mm->mm_rb = RB_ROOT;
	mm->vmacache_seqnum = 0;
	atomic_set(&mm->mm_users, 1);
	atomic_set(&mm->mm_count, 1);
	init_rwsem(&mm->mmap_sem);
	INIT_LIST_HEAD(&mm->mmlist);
	mm->core_state = NULL;
	atomic_long_set(&mm->pgtables_bytes, 0);
	atomic_long_set(&mm->hugetlb_usage, 0);
	mm->map_count = 0;
	mm->locked_vm = 0;
	mm->pinned_vm = 0;
	memset(&mm->rss_stat, 0, sizeof(mm->rss_stat));
	spin_lock_init(&mm->page_table_lock);
	mm->owner = p;
	mm->exe_file = NULL;
	atomic_set(&mm->tlb_flush_pending, 0);
	mm->pmd_huge_pte = NULL;
	if (current->mm) {
		mm->flags = current->mm->flags & MMF_INIT_MASK;
		mm->def_flags = current->mm->def_flags & VM_INIT_DEF_MASK;
	} else {
		mm->flags = default_dump_filter;
		mm->def_flags = 0;
	}
	mm->pgd = pgd_alloc(mm);
	if (!mm->pgd) {
		kmem_cache_free(mm_cachep, mm);
		return NULL;
	}
	memset(&mm->context, 0, sizeof(mm->context));
	mm->user_ns = get_user_ns(user_ns);
	return mm;
}

struct mm_struct *mm_alloc(void)
{
	struct mm_struct *mm = (struct mm_struct *)kmem_cache_zalloc(mm_cachep, GFP_KERNEL);

	if (!mm)
		return NULL;
	return mm_init(mm, current, current_user_ns());
}

/* The resident-page counters that must be zero when the structure goes. */
static void check_mm(struct mm_struct *mm)
{
	for (int i = 0; i < NR_MM_COUNTERS; i++) {
		long x = (long)atomic_long_read(&mm->rss_stat.count[i]);

		if (unlikely(x))
			pr_alert("BUG: Bad rss-counter state mm:%p idx:%d val:%ld\n", mm, i, x);
	}
	if (atomic_long_read(&mm->pgtables_bytes))
		pr_alert("BUG: non-zero pgtables_bytes on freeing mm: %ld\n",
			 (long)atomic_long_read(&mm->pgtables_bytes));
}

void __mmdrop(struct mm_struct *mm)
{
	BUG_ON(mm == &init_mm);
	WARN_ON_ONCE(mm == current->mm);
	WARN_ON_ONCE(mm == current->active_mm);
	pgd_free(mm, mm->pgd);
	check_mm(mm);
	put_user_ns(mm->user_ns);
	kmem_cache_free(mm_cachep, mm);
}
EXPORT_SYMBOL_GPL(__mmdrop);

static void __mmput(struct mm_struct *mm)
{
	BUG_ON(atomic_read(&mm->mm_users));
	exit_mmap(mm);
	set_mm_exe_file(mm, NULL);
	mmdrop(mm);
}

void mmput(struct mm_struct *mm)
{
	if (atomic_dec_and_test(&mm->mm_users))
		__mmput(mm);
}
EXPORT_SYMBOL_GPL(mmput);

void set_mm_exe_file(struct mm_struct *mm, struct file *new_exe_file)
{
	struct file *old_exe_file = mm->exe_file;

	if (new_exe_file)
		get_file(new_exe_file);
	WRITE_ONCE(mm->exe_file, new_exe_file);
	if (old_exe_file)
		fput(old_exe_file);
}

struct file *get_mm_exe_file(struct mm_struct *mm)
{
	struct file *exe_file;

	rcu_read_lock();
	exe_file = READ_ONCE(mm->exe_file);
	if (exe_file && !get_file_rcu(exe_file))
		exe_file = NULL;
	rcu_read_unlock();
	return exe_file;
}
EXPORT_SYMBOL(get_mm_exe_file);

struct file *get_task_exe_file(struct task_struct *task)
{
	struct file *exe_file = NULL;
	struct mm_struct *mm;

	task_lock(task);
	mm = task->mm;
	if (mm && !(task->flags & PF_KTHREAD))
		exe_file = get_mm_exe_file(mm);
	task_unlock(task);
	return exe_file;
}
EXPORT_SYMBOL(get_task_exe_file);

struct mm_struct *get_task_mm(struct task_struct *task)
{
	struct mm_struct *mm;

	task_lock(task);
	mm = task->mm;
	if (mm) {
		/* A kernel thread's memory is borrowed, never handed out. */
		if (task->flags & PF_KTHREAD)
			mm = NULL;
		else
			mmget(mm);
	}
	task_unlock(task);
	return mm;
}
EXPORT_SYMBOL_GPL(get_task_mm);

/*
 * The address space of task for an inspector: the caller's own always,
 * another's only under the ptrace rule of mode. The exec lock keeps the
 * task from changing credentials while the rule is applied.
 */
struct mm_struct *mm_access(struct task_struct *task, unsigned int mode)
{
	struct mm_struct *mm;
	int err;

	err = mutex_lock_killable(&task->signal->cred_guard_mutex);
	if (err)
		return (struct mm_struct *)ERR_PTR(err);
	mm = get_task_mm(task);
	if (mm && mm != current->mm && !ptrace_may_access(task, mode)) {
		mmput(mm);
		mm = (struct mm_struct *)ERR_PTR(-EACCES);
	}
	mutex_unlock(&task->signal->cred_guard_mutex);
	return mm;
}

static void mm_release(struct task_struct *tsk, struct mm_struct *mm)
{
	if (tsk->clear_child_tid) {
		/* Left as it is while the group dumps core, or when nobody else uses the memory. */
		if (!(tsk->signal->flags & SIGNAL_GROUP_COREDUMP) && atomic_read(&mm->mm_users) > 1) {
			int zero = 0;

			/* A joiner sleeps on the word until the thread is gone. */
			if (!copy_to_user(tsk->clear_child_tid, &zero, sizeof(zero)))
				do_futex((u32 __user *)tsk->clear_child_tid, FUTEX_CMD_WAKE, 1, NULL,
					 NULL, 0, 0);
		}
		tsk->clear_child_tid = NULL;
	}
	if (tsk->vfork_done) {
		struct completion *vfork_done;

		task_lock(tsk);
		vfork_done = tsk->vfork_done;
		tsk->vfork_done = NULL;
		task_unlock(tsk);
		if (vfork_done)
			complete(vfork_done);
	}
}

void exit_mm_release(struct task_struct *tsk, struct mm_struct *mm)
{
	futex_exit_release(tsk);
	mm_release(tsk, mm);
}

void exec_mm_release(struct task_struct *tsk, struct mm_struct *mm)
{
	futex_exec_release(tsk);
	mm_release(tsk, mm);
}

void mm_update_next_owner(struct mm_struct *mm)
{
	struct task_struct *c, *g, *p = current;

retry:
	if (mm->owner != p)
		return;
	if (atomic_read(&mm->mm_users) <= 1) {
		WRITE_ONCE(mm->owner, NULL);
		return;
	}
	read_lock(&tasklist_lock);
	list_for_each_entry(c, &p->children, sibling) {
		if (c->mm == mm)
			goto assign_new_owner;
	}
	list_for_each_entry(c, &p->real_parent->children, sibling) {
		if (c->mm == mm)
			goto assign_new_owner;
	}
	for_each_process(g) {
		if (g->flags & PF_KTHREAD)
			continue;
		for_each_thread(g, c) {
			if (c->mm == mm)
				goto assign_new_owner;
			if (c->mm)
				break;
		}
	}
	read_unlock(&tasklist_lock);
	WRITE_ONCE(mm->owner, NULL);
	return;

assign_new_owner:
	BUG_ON(c == p);
	get_task_struct(c);
	task_lock(c);
	read_unlock(&tasklist_lock);
	if (c->mm != mm) {
		task_unlock(c);
		put_task_struct(c);
		goto retry;
	}
	WRITE_ONCE(mm->owner, c);
	task_unlock(c);
	put_task_struct(c);
}

void mm_clear_owner(struct mm_struct *mm, struct task_struct *p)
{
	if (mm->owner == p)
		WRITE_ONCE(mm->owner, NULL);
}

struct mm_struct *dup_mm(struct task_struct *tsk, struct mm_struct *oldmm)
{
	struct mm_struct *mm = (struct mm_struct *)kmem_cache_alloc(mm_cachep, GFP_KERNEL);
	int err;

	if (!mm)
		return NULL;
	memcpy(mm, oldmm, sizeof(*mm));
	if (!mm_init(mm, tsk, mm->user_ns))
		return NULL;
	/* dup_mmap takes the executable and the mappings from oldmm. */
	err = dup_mmap(mm, oldmm);
	if (err) {
		mm_clear_owner(mm, tsk);
		mmput(mm);
		return NULL;
	}
	mm->hiwater_rss = get_mm_rss(mm);
	mm->hiwater_vm = mm->total_vm;
	return mm;
}

} /* extern "C" */
