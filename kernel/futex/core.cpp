// SPDX-License-Identifier: GPL-2.0
/*
 * Futex keys, the hash table of sleepers and the primitives every futex
 * operation shares: key lookup and references, bucket locking with the
 * waiter count, queueing and unqueueing, marking for wake-up, the user
 * word accessors and the fault-in.
 *
 * Ordering between a waiter and a waker: the waiter raises the bucket's
 * waiter count with a full barrier before it takes the lock and reads the
 * word; the waker changes the word, computes the key (whose reference
 * step ends in a full barrier) and only then reads the count. So either
 * the waker sees the waiter, or the waiter sees the new value and does
 * not sleep; a waker that sees no waiter may return without locking.
 */
#include "futex.h"
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/hrtimer.h>
#include <norva/init.h>
#include <norva/jhash.h>
#include <norva/log2.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/printk.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/rt.h>
#include <norva/sched/wake_q.h>
#include <norva/uaccess.h>
#include <norva/uio.h>
#include <asm/futex.h>

extern "C" {

struct futex_hash_bucket *futex_queues;
unsigned long futex_hashsize;

/* The lookup3 final mix over the key's three words, seeded with its offset. */
u32 futex_hash(const union futex_key *key)
{
	u32 a, b, c;

	a = b = c = JHASH_INITVAL + 12 + key->both.offset;
	a += (u32)key->both.ptr;
	b += (u32)(key->both.ptr >> 32);
	c += (u32)key->both.word;
	return __jhash_final(a, b, c);
}

struct futex_hash_bucket *hash_futex(const union futex_key *key)
{
	return &futex_queues[futex_hash(key) & (futex_hashsize - 1)];
}

/* Numbers are never reused, so a recycled inode gets a different key. */
static u64 get_inode_sequence_number(struct inode *inode)
{
	static atomic64_t i_seq;
	u64 old;

	old = (u64)atomic64_read(&inode->i_sequence);
	if (old)
		return old;
	for (;;) {
		u64 newval = (u64)atomic64_add_return(1, &i_seq);

		if (WARN_ON_ONCE(!newval))
			continue;
		old = (u64)atomic64_cmpxchg(&inode->i_sequence, 0, (s64)newval);
		if (old)
			return old;
		return newval;
	}
}

void get_futex_key_refs(union futex_key *key)
{
	if (!key->both.ptr)
		return;
	if (key->both.offset & FUTEX_KEY_MMSHARED)
		mmgrab(key->priv.mm);
	/* The waker's side of the ordering in the file comment. */
	smp_mb();
}

void drop_futex_key_refs(union futex_key *key)
{
	if (!key->both.ptr) {
		WARN_ON_ONCE(1);
		return;
	}
	if (key->both.offset & FUTEX_KEY_MMSHARED)
		mmdrop(key->priv.mm);
}

/* The base-page index of page within its file. */
static unsigned long basepage_index(struct page *page, struct page *head)
{
	if (PageHuge(head))
		return (head->index << compound_order(head)) + (unsigned long)(page - head);
	return head->index + (unsigned long)(page - head);
}

/*
 * Fills key for the word at uaddr and takes its reference; rw 0 asks only
 * for read access. 0, -EINVAL (not aligned), -EFAULT, or the pinning error.
 */
int get_futex_key(u32 __user *uaddr, int fshared, union futex_key *key, int rw)
{
	unsigned long address = (unsigned long)uaddr;
	struct mm_struct *mm = current->mm;
	struct page *page, *tail;
	struct address_space *mapping;
	bool ro = false;
	int err;

	key->both.offset = address % PAGE_SIZE;
	if (address % sizeof(u32))
		return -EINVAL;
	address -= key->both.offset;
	if (!access_ok(uaddr, sizeof(u32)))
		return -EFAULT;

	if (!fshared) {
		key->priv.mm = mm;
		key->priv.address = address;
		get_futex_key_refs(key);
		return 0;
	}
again:
	err = get_user_pages_fast(address, 1, 1, &page);
	if (err == -EFAULT && !rw) {
		err = get_user_pages_fast(address, 1, 0, &page);
		ro = true;
	}
	if (err < 0)
		return err;
	err = 0;

	tail = page;
	page = compound_head(page);
	mapping = READ_ONCE(page->mapping);

	if (!mapping) {
		bool shmem_swizzled;

		/* A shared-memory page moving between the file cache and swap. */
		lock_page(page);
		shmem_swizzled = PageSwapCache(page) || page->mapping;
		unlock_page(page);
		put_page(page);
		if (shmem_swizzled)
			goto again;
		return -EFAULT;
	}

	if (PageAnon(page)) {
		/* A read-only anonymous page never changes: nobody can wake a waiter. */
		if (ro) {
			err = -EFAULT;
			goto out;
		}
		key->both.offset |= FUTEX_KEY_MMSHARED;
		key->priv.mm = mm;
		key->priv.address = address;
	} else {
		struct inode *inode;

		if (READ_ONCE(page->mapping) != mapping) {
			put_page(page);
			goto again;
		}
		inode = READ_ONCE(mapping->host);
		if (!inode) {
			put_page(page);
			goto again;
		}
		key->both.offset |= FUTEX_KEY_INODE;
		key->shared.i_seq = get_inode_sequence_number(inode);
		key->shared.pgoff = basepage_index(tail, page);
	}
	get_futex_key_refs(key);
out:
	put_page(page);
	return err;
}

/* Page faults. */

int fault_in_user_writeable(u32 __user *uaddr)
{
	struct mm_struct *mm = current->mm;
	int ret;

	down_read(&mm->mmap_sem);
	ret = fixup_user_fault(current, mm, (unsigned long)uaddr, FAULT_FLAG_WRITE, NULL);
	up_read(&mm->mmap_sem);
	return ret < 0 ? ret : 0;
}

int get_futex_value_locked(u32 *dest, u32 __user *from)
{
	int ret;

	if (!access_ok(from, sizeof(u32)))
		return -EFAULT;
	pagefault_disable();
	ret = raw_copy_from_user(dest, from, sizeof(u32)) ? -EFAULT : 0;
	pagefault_enable();
	return ret;
}

int get_futex_value(u32 *dest, u32 __user *from)
{
	return copy_from_user(dest, from, sizeof(u32)) ? -EFAULT : 0;
}

int cmpxchg_futex_value_locked(u32 *curval, u32 __user *uaddr, u32 uval, u32 newval)
{
	int ret;

	if (!access_ok(uaddr, sizeof(u32)))
		return -EFAULT;
	pagefault_disable();
	ret = futex_atomic_cmpxchg_inatomic(curval, uaddr, uval, newval);
	pagefault_enable();
	return ret;
}

/* Queueing. */

void futex_q_init(struct futex_q *q)
{
	*q = {};
	q->key = FUTEX_KEY_INIT;
	q->bitset = FUTEX_BITSET_ANY;
}

void hb_waiters_inc(struct futex_hash_bucket *hb)
{
	atomic_inc(&hb->waiters);
	smp_mb();
}

void hb_waiters_dec(struct futex_hash_bucket *hb)
{
	atomic_dec(&hb->waiters);
}

int hb_waiters_pending(struct futex_hash_bucket *hb)
{
	return atomic_read(&hb->waiters);
}

struct futex_q *futex_top_waiter(struct futex_hash_bucket *hb, union futex_key *key)
{
	struct futex_q *q;

	plist_for_each_entry(q, &hb->chain, list)
		if (match_futex(&q->key, key))
			return q;
	return NULL;
}

/* The bucket of q's key, locked, with the waiter count raised first. */
struct futex_hash_bucket *queue_lock(struct futex_q *q) __no_thread_safety_analysis /* returns locked */
{
	struct futex_hash_bucket *hb = hash_futex(&q->key);

	hb_waiters_inc(hb);
	q->lock_ptr = &hb->lock;
	spin_lock(&hb->lock);
	return hb;
}

void queue_unlock(struct futex_hash_bucket *hb) __no_thread_safety_analysis /* locked by queue_lock */
{
	spin_unlock(&hb->lock);
	hb_waiters_dec(hb);
}

/* Real-time waiters by priority, everybody else in arrival order. */
void __queue_me(struct futex_q *q, struct futex_hash_bucket *hb)
{
	int prio = min(current->normal_prio, MAX_RT_PRIO);

	plist_node_init(&q->list, prio);
	plist_add(&q->list, &hb->chain);
	q->task = current;
}

void queue_me(struct futex_q *q, struct futex_hash_bucket *hb) __no_thread_safety_analysis /* locked by queue_lock */
{
	__queue_me(q, hb);
	spin_unlock(&hb->lock);
}

/* With the bucket lock held that lock_ptr names. */
void __unqueue_futex(struct futex_q *q) __no_thread_safety_analysis /* the lock is named through q */
{
	struct futex_hash_bucket *hb;

	if (WARN_ON_ONCE(!q->lock_ptr) || WARN_ON_ONCE(!spin_is_locked(q->lock_ptr)) ||
	    WARN_ON(plist_node_empty(&q->list)))
		return;
	hb = container_of(q->lock_ptr, struct futex_hash_bucket, lock);
	plist_del(&q->list, &hb->chain);
	hb_waiters_dec(hb);
}

/*
 * The sleeper's own removal: 0 when a waker already removed it, 1 when it
 * removed itself. A requeue may move it meanwhile, so the lock is re-read.
 */
int unqueue_me(struct futex_q *q) __no_thread_safety_analysis /* the lock is named through q */
{
	spinlock_t *lock_ptr;
	int ret = 0;

retry:
	lock_ptr = READ_ONCE(q->lock_ptr);
	if (lock_ptr) {
		spin_lock(lock_ptr);
		if (unlikely(lock_ptr != q->lock_ptr)) {
			spin_unlock(lock_ptr);
			goto retry;
		}
		__unqueue_futex(q);
		BUG_ON(q->pi_state);
		spin_unlock(lock_ptr);
		ret = 1;
	}
	drop_futex_key_refs(&q->key);
	return ret;
}

/*
 * Removes q for a wake-up after the bucket lock is dropped. Once lock_ptr
 * is NULL the sleeper may return and destroy q, so the task reference is
 * held across and q is not read again.
 */
void mark_wake_futex(struct wake_q_head *wake_q, struct futex_q *q)
{
	struct task_struct *p = q->task;

	if (WARN(q->pi_state || q->rt_waiter, "refusing to wake PI futex\n"))
		return;
	get_task_struct(p);
	__unqueue_futex(q);
	smp_store_release(&q->lock_ptr, (spinlock_t *)NULL);
	wake_q_add(wake_q, p);
	put_task_struct(p);
}

void double_lock_hb(struct futex_hash_bucket *hb1, struct futex_hash_bucket *hb2)
	__no_thread_safety_analysis /* one lock when both are the same bucket */
{
	if (hb1 > hb2) {
		struct futex_hash_bucket *t = hb1;

		hb1 = hb2;
		hb2 = t;
	}
	spin_lock(&hb1->lock);
	if (hb1 != hb2)
		spin_lock(&hb2->lock);
}

void double_unlock_hb(struct futex_hash_bucket *hb1, struct futex_hash_bucket *hb2)
	__no_thread_safety_analysis /* one lock when both are the same bucket */
{
	spin_unlock(&hb1->lock);
	if (hb1 != hb2)
		spin_unlock(&hb2->lock);
}

/* Starts nothing: the caller starts the timer when it sleeps. */
struct hrtimer_sleeper *futex_setup_timer(s64 *time, struct hrtimer_sleeper *timeout, int flags,
					  u64 range_ns)
{
	if (!time)
		return NULL;
	hrtimer_init(&timeout->timer, (flags & FUTEX_FL_CLOCKRT) ? CLOCK_REALTIME : CLOCK_MONOTONIC,
		     HRTIMER_MODE_ABS);
	hrtimer_init_sleeper(timeout, current);
	hrtimer_set_expires_range_ns(&timeout->timer, (ktime_t)*time, range_ns);
	return timeout;
}

/* 256 buckets per possible CPU, a power of two, one cache line each. */
static int __init futex_init(void) __no_thread_safety_analysis /* before any use */
{
	unsigned int futex_shift;
	unsigned long i;

	futex_hashsize = roundup_pow_of_two(256 * num_possible_cpus());
	futex_queues = (struct futex_hash_bucket *)alloc_large_system_hash(
		"futex", sizeof(*futex_queues), futex_hashsize, 0,
		futex_hashsize < 256 ? HASH_SMALL : 0, &futex_shift, NULL, futex_hashsize,
		futex_hashsize);
	futex_hashsize = 1UL << futex_shift;
	for (i = 0; i < futex_hashsize; i++) {
		atomic_set(&futex_queues[i].waiters, 0);
		spin_lock_init(&futex_queues[i].lock);
		plist_head_init(&futex_queues[i].chain);
	}
	return 0;
}
core_initcall(futex_init);

} /* extern "C" */
