// SPDX-License-Identifier: GPL-2.0
/*
 * Lock records and lock contexts: allocation and copying, the context of
 * an inode, the per-CPU lists of applied locks, the waiters blocked behind
 * a lock with their wake-up, the blocked hash of POSIX waiters and the
 * deadlock detector, and the conflict tests of every lock kind.
 */
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/percpu.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include "locks_internal.h"

struct percpu_rw_semaphore file_rwsem;
DEFINE_SPINLOCK(blocked_lock_lock);
DEFINE_PER_CPU(struct file_lock_list_struct, file_lock_list);

static struct hlist_head blocked_hash[1 << BLOCKED_HASH_BITS] __guarded_by(blocked_lock_lock);

static struct kmem_cache *flctx_cache;
static struct kmem_cache *filelock_cache;

/* ---- Records ---- */

void locks_init_lock_heads(struct file_lock *fl)
{
	INIT_HLIST_NODE(&fl->fl_link);
	INIT_LIST_HEAD(&fl->fl_list);
	INIT_LIST_HEAD(&fl->fl_block);
	init_waitqueue_head(&fl->fl_wait);
}

extern "C" {

struct file_lock *locks_alloc_lock(void)
{
	struct file_lock *fl = (struct file_lock *)kmem_cache_alloc(filelock_cache, GFP_KERNEL);

	if (fl) {
		memset(fl, 0, sizeof(*fl));
		locks_init_lock_heads(fl);
	}
	return fl;
}
EXPORT_SYMBOL_GPL(locks_alloc_lock);

void locks_init_lock(struct file_lock *fl)
{
	memset(fl, 0, sizeof(*fl));
	locks_init_lock_heads(fl);
}
EXPORT_SYMBOL(locks_init_lock);

void locks_release_private(struct file_lock *fl)
{
	if (fl->fl_ops) {
		if (fl->fl_ops->fl_release_private)
			fl->fl_ops->fl_release_private(fl);
		fl->fl_ops = nullptr;
	}
	if (fl->fl_lmops) {
		if (fl->fl_lmops->lm_put_owner) {
			fl->fl_lmops->lm_put_owner(fl->fl_owner);
			fl->fl_owner = nullptr;
		}
		fl->fl_lmops = nullptr;
	}
}
EXPORT_SYMBOL_GPL(locks_release_private);

void locks_free_lock(struct file_lock *fl)
{
	BUG_ON(waitqueue_active(&fl->fl_wait));
	BUG_ON(!list_empty(&fl->fl_list));
	BUG_ON(!list_empty(&fl->fl_block));
	BUG_ON(!hlist_unhashed(&fl->fl_link));
	locks_release_private(fl);
	kmem_cache_free(filelock_cache, fl);
}
EXPORT_SYMBOL(locks_free_lock);

void locks_copy_conflock(struct file_lock *dst, struct file_lock *src)
{
	dst->fl_owner = src->fl_owner;
	dst->fl_pid = src->fl_pid;
	dst->fl_file = nullptr;
	dst->fl_flags = src->fl_flags;
	dst->fl_type = src->fl_type;
	dst->fl_start = src->fl_start;
	dst->fl_end = src->fl_end;
	dst->fl_lmops = src->fl_lmops;
	dst->fl_ops = nullptr;
	if (src->fl_lmops && src->fl_lmops->lm_get_owner)
		src->fl_lmops->lm_get_owner(src->fl_owner);
}
EXPORT_SYMBOL(locks_copy_conflock);

void locks_copy_lock(struct file_lock *dst, struct file_lock *src)
{
	WARN_ON_ONCE(dst->fl_ops);
	locks_copy_conflock(dst, src);
	dst->fl_file = src->fl_file;
	dst->fl_ops = src->fl_ops;
	if (src->fl_ops && src->fl_ops->fl_copy_lock)
		src->fl_ops->fl_copy_lock(dst, src);
}
EXPORT_SYMBOL(locks_copy_lock);

/* ---- Contexts ---- */

struct file_lock_context *locks_get_lock_context(struct inode *inode, int type)
{
	struct file_lock_context *ctx = locks_inode_context(inode);

	if (likely(ctx) || type == F_UNLCK)
		return ctx;
	struct file_lock_context *fresh =
		(struct file_lock_context *)kmem_cache_alloc(flctx_cache, GFP_KERNEL);
	if (!fresh)
		return nullptr;
	spin_lock_init(&fresh->flc_lock);
	{
		nv::guard<spinlock_t> g(&fresh->flc_lock);
		INIT_LIST_HEAD(&fresh->flc_flock);
		INIT_LIST_HEAD(&fresh->flc_posix);
		INIT_LIST_HEAD(&fresh->flc_lease);
	}
	/* The loser of a race frees its copy and uses the one installed. */
	if (cmpxchg(&inode->i_flctx, (struct file_lock_context *)nullptr, fresh)) {
		kmem_cache_free(flctx_cache, fresh);
		return locks_inode_context(inode);
	}
	return fresh;
}

static void locks_dump_list(struct list_head *list, const char *name)
{
	struct file_lock *fl;

	list_for_each_entry(fl, list, fl_list)
		pr_warn("%s: fl_owner=%p fl_flags=0x%x fl_type=0x%x fl_pid=%u\n", name, fl->fl_owner,
			fl->fl_flags, fl->fl_type, fl->fl_pid);
}

/*
 * The inode goes: no open file refers to it any more. Locks still listed
 * are reported, then the context is freed (the records with it: nobody can
 * reach them).
 */
void locks_free_lock_context(struct inode *inode)
{
	struct file_lock_context *ctx = locks_inode_context(inode);

	if (!ctx)
		return;
	LIST_HEAD(dispose);
	percpu_down_read(&file_rwsem);
	{
		nv::guard<spinlock_t> g(&ctx->flc_lock);
		if (!list_empty(&ctx->flc_flock) || !list_empty(&ctx->flc_posix) ||
		    !list_empty(&ctx->flc_lease)) {
			pr_warn("Leaked locks on dev=0x%x:0x%x ino=0x%lx:\n", MAJOR(locks_inode_dev(inode)),
				MINOR(locks_inode_dev(inode)), inode->i_ino);
			locks_dump_list(&ctx->flc_flock, "FLOCK");
			locks_dump_list(&ctx->flc_posix, "POSIX");
			locks_dump_list(&ctx->flc_lease, "LEASE");
			struct list_head *lists[] = {&ctx->flc_flock, &ctx->flc_posix, &ctx->flc_lease};
			for (struct list_head *l : lists)
				while (!list_empty(l))
					locks_delete_lock_ctx(list_first_entry(l, struct file_lock, fl_list),
							      &dispose);
		}
	}
	percpu_up_read(&file_rwsem);
	locks_dispose_list(&dispose);
	inode->i_flctx = nullptr;
	kmem_cache_free(flctx_cache, ctx);
}

} /* extern "C" */

/* ---- The per-CPU lists of applied locks ---- */

static void locks_insert_global_locks(struct file_lock *fl)
{
	preempt_disable();
	int cpu = smp_processor_id();
	struct file_lock_list_struct *fll = &per_cpu(file_lock_list, cpu);

	fl->fl_link_cpu = cpu;
	{
		nv::guard<spinlock_t> g(&fll->lock);
		hlist_add_head(&fl->fl_link, &fll->hlist);
	}
	preempt_enable();
}

static void locks_delete_global_locks(struct file_lock *fl)
{
	/* Only this CPU's list or /proc/locks (which holds file_rwsem for writing) sees fl_link. */
	if (hlist_unhashed(&fl->fl_link))
		return;
	struct file_lock_list_struct *fll = &per_cpu(file_lock_list, fl->fl_link_cpu);
	nv::guard<spinlock_t> g(&fll->lock);
	hlist_del_init(&fl->fl_link);
}

void locks_insert_lock_ctx(struct file_lock *fl, struct list_head *before)
{
	list_add_tail(&fl->fl_list, before);
	locks_insert_global_locks(fl);
}

void locks_unlink_lock_ctx(struct file_lock *fl)
{
	locks_delete_global_locks(fl);
	list_del_init(&fl->fl_list);
	locks_wake_up_blocks(fl);
}

void locks_delete_lock_ctx(struct file_lock *fl, struct list_head *dispose)
{
	locks_unlink_lock_ctx(fl);
	if (dispose)
		list_add(&fl->fl_list, dispose);
	else
		locks_free_lock(fl);
}

void locks_dispose_list(struct list_head *dispose)
{
	while (!list_empty(dispose)) {
		struct file_lock *fl = list_first_entry(dispose, struct file_lock, fl_list);

		list_del_init(&fl->fl_list);
		locks_free_lock(fl);
	}
}

/* ---- Owners and the blocked hash ---- */

bool posix_same_owner(struct file_lock *a, struct file_lock *b)
{
	if (a->fl_lmops && a->fl_lmops->lm_compare_owner)
		return b->fl_lmops == a->fl_lmops && a->fl_lmops->lm_compare_owner(a, b);
	return a->fl_owner == b->fl_owner;
}

unsigned long posix_owner_key(struct file_lock *fl)
{
	if (fl->fl_lmops && fl->fl_lmops->lm_owner_key)
		return fl->fl_lmops->lm_owner_key(fl);
	return (unsigned long)fl->fl_owner;
}

unsigned int blocked_hash_bucket(unsigned long key)
{
	return (u32)((u32)key * 0x61C88647u) >> (32 - BLOCKED_HASH_BITS);
}

static void locks_insert_global_blocked(struct file_lock *waiter) __requires(blocked_lock_lock)
{
	hlist_add_head(&waiter->fl_link, &blocked_hash[blocked_hash_bucket(posix_owner_key(waiter))]);
}

static void locks_delete_global_blocked(struct file_lock *waiter) __requires(blocked_lock_lock)
{
	hlist_del_init(&waiter->fl_link);
}

void __locks_delete_block(struct file_lock *waiter)
{
	locks_delete_global_blocked(waiter);
	list_del_init(&waiter->fl_block);
	waiter->fl_next = nullptr;
}

void locks_delete_block(struct file_lock *waiter)
{
	nv::guard<spinlock_t> g(&blocked_lock_lock);
	__locks_delete_block(waiter);
}

void __locks_insert_block(struct file_lock *blocker, struct file_lock *waiter)
{
	BUG_ON(!list_empty(&waiter->fl_block));
	waiter->fl_next = blocker;
	list_add_tail(&waiter->fl_block, &blocker->fl_block);
	if (IS_POSIX(blocker) && !IS_OFDLCK(blocker))
		locks_insert_global_blocked(waiter);
}

void locks_insert_block(struct file_lock *blocker, struct file_lock *waiter)
{
	nv::guard<spinlock_t> g(&blocked_lock_lock);
	__locks_insert_block(blocker, waiter);
}

/*
 * Wakes everything queued behind blocker. Waiters are added only under the
 * context's flc_lock, which the caller holds, so an empty list needs no
 * blocked_lock_lock.
 */
void locks_wake_up_blocks(struct file_lock *blocker)
{
	if (list_empty(&blocker->fl_block))
		return;
	nv::guard<spinlock_t> g(&blocked_lock_lock);
	while (!list_empty(&blocker->fl_block)) {
		struct file_lock *waiter = list_first_entry(&blocker->fl_block, struct file_lock, fl_block);

		__locks_delete_block(waiter);
		if (waiter->fl_lmops && waiter->fl_lmops->lm_notify)
			waiter->fl_lmops->lm_notify(waiter);
		else
			wake_up_all(&waiter->fl_wait);
	}
}

extern "C" int posix_unblock_lock(struct file_lock *waiter)
{
	nv::guard<spinlock_t> g(&blocked_lock_lock);
	if (!waiter->fl_next)
		return -ENOENT;
	__locks_delete_block(waiter);
	return 0;
}
EXPORT_SYMBOL(posix_unblock_lock);

/* The lock the owner of block_fl waits for, or NULL. */
static struct file_lock *what_owner_is_waiting_for(struct file_lock *block_fl)
	__requires(blocked_lock_lock)
{
	struct file_lock *fl;

	hlist_for_each_entry(fl, &blocked_hash[blocked_hash_bucket(posix_owner_key(block_fl))], fl_link) {
		if (posix_same_owner(fl, block_fl))
			return fl->fl_next;
	}
	return nullptr;
}

/* Whether queueing caller behind block_fl closes a cycle of waiting owners. */
bool posix_locks_deadlock(struct file_lock *caller, struct file_lock *block_fl)
{
	int budget = 12;

	/* An OFD lock's owner is a file, which no one waits as. */
	if (IS_OFDLCK(caller))
		return false;
	while ((block_fl = what_owner_is_waiting_for(block_fl)) != nullptr) {
		if (--budget == 0)
			return false;
		if (posix_same_owner(caller, block_fl))
			return true;
	}
	return false;
}

/* ---- Conflicts ---- */

static bool locks_overlap(struct file_lock *a, struct file_lock *b)
{
	return a->fl_end >= b->fl_start && b->fl_end >= a->fl_start;
}

extern "C" {

bool posix_locks_conflict(struct file_lock *caller, struct file_lock *sys)
{
	if (posix_same_owner(caller, sys))
		return false;
	if (!locks_overlap(caller, sys))
		return false;
	return caller->fl_type == F_WRLCK || sys->fl_type == F_WRLCK;
}

bool flock_locks_conflict(struct file_lock *caller, struct file_lock *sys)
{
	if (caller->fl_file == sys->fl_file)
		return false;
	if ((caller->fl_type & LOCK_MAND) || (sys->fl_type & LOCK_MAND))
		return false;
	return caller->fl_type == F_WRLCK || sys->fl_type == F_WRLCK;
}

bool leases_conflict(struct file_lock *lease, struct file_lock *breaker)
{
	if ((breaker->fl_flags & FL_LAYOUT) != (lease->fl_flags & FL_LAYOUT))
		return false;
	if ((breaker->fl_flags & FL_DELEG) && (lease->fl_flags & FL_LEASE))
		return false;
	return breaker->fl_type == F_WRLCK || lease->fl_type == F_WRLCK;
}

pid_t locks_translate_pid(struct file_lock *fl, struct pid_namespace *ns)
{
	if (IS_OFDLCK(fl))
		return -1;
	if (fl->fl_pid == 0 || ns == &init_pid_ns)
		return (pid_t)fl->fl_pid;
	pid_t vnr;
	rcu_read_lock();
	vnr = pid_nr_ns(find_pid_ns((int)fl->fl_pid, &init_pid_ns), ns);
	rcu_read_unlock();
	return vnr;
}

} /* extern "C" */

bool any_leases_conflict(struct inode *inode, struct file_lock *breaker)
	__no_thread_safety_analysis /* the caller holds the context's flc_lock */
{
	struct file_lock_context *ctx = locks_inode_context(inode);
	struct file_lock *fl;

	list_for_each_entry(fl, &ctx->flc_lease, fl_list) {
		if (leases_conflict(fl, breaker))
			return true;
	}
	return false;
}

int __init filelock_init(void)
{
	int cpu;

	flctx_cache = kmem_cache_create("file_lock_ctx", sizeof(struct file_lock_context), 0,
					SLAB_PANIC, nullptr);
	filelock_cache = kmem_cache_create("file_lock_cache", sizeof(struct file_lock), 0,
					   SLAB_PANIC, nullptr);
	percpu_init_rwsem(&file_rwsem);
	for_each_possible_cpu(cpu) {
		struct file_lock_list_struct *fll = &per_cpu(file_lock_list, cpu);

		spin_lock_init(&fll->lock);
		nv::guard<spinlock_t> g(&fll->lock);
		INIT_HLIST_HEAD(&fll->hlist);
	}
	return 0;
}
core_initcall(filelock_init);
