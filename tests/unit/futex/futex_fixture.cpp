// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the futex tests, beside the scheduler's fixture:
 * a small hash table, the user address limit of the fixture's threads,
 * key look-ups with their fields read out, bucket read-outs, and a page
 * table of one entry for the shared keys: get_user_pages_fast finds the
 * test's page there, anonymous or of a file.
 *
 * What the futex code calls beyond the scheduler is kept out: the fixture's
 * words are always mapped and its page never freed or locked (its mapping
 * stays), no wait has a time-out and no PI futex is taken, and the hash
 * table's initcall is not run.
 */
#include "../../../kernel/futex/futex.h"
#include <norva/bug.h>
#include <norva/fs.h>
#include <norva/hrtimer.h>
#include <norva/memblock.h>
#include <norva/pagemap.h>
#include <norva/pid.h>
#include <norva/restart_block.h>
#include <norva/mm.h>
#include <norva/mm_types.h>
#include <norva/page-flags.h>
#include <norva/sched.h>
#include <norva/thread_info.h>
#include <norva/uio.h>
#include <asm/page.h>
#include <asm/uaccess.h>

extern "C" {

struct task_struct *fx_task(int slot);

static struct futex_hash_bucket ffx_buckets[16];

/* A fresh table of 16 buckets; the fixture's threads may reach user memory. */
void ffx_setup(void) __no_thread_safety_analysis /* nobody else runs */
{
	futex_queues = ffx_buckets;
	futex_hashsize = 16;
	for (auto &hb : ffx_buckets) {
		atomic_set(&hb.waiters, 0);
		spin_lock_init(&hb.lock);
		plist_head_init(&hb.chain);
	}
	current_thread_info()->addr_limit = KERNEL_DS;
}

/* Slot's thread may reach the test's memory as user memory. */
void ffx_user_ds(int slot)
{
	task_thread_info(fx_task(slot))->addr_limit = KERNEL_DS;
}

/* The pages get_user_pages_fast finds: at most one, anonymous or of a file. */
static struct page ffx_page;
static unsigned long ffx_page_addr;
static struct address_space ffx_mapping;
/* Zeroed storage: an inode has const members and no default constructor. */
alignas(struct inode) static unsigned char ffx_inodes[2][sizeof(struct inode)];
static char ffx_anon_vma[8] __aligned(8);

/* Maps the page at page_addr: anonymous (inode < 0) or page index of inode 0 or 1. */
void ffx_map(unsigned long page_addr, int inode, unsigned long index)
{
	ffx_page = {};
	ffx_page_addr = page_addr;
	set_page_count(&ffx_page, 1);
	if (inode < 0) {
		ffx_page.mapping = (struct address_space *)((unsigned long)ffx_anon_vma | PAGE_MAPPING_ANON);
	} else {
		ffx_mapping.host = (struct inode *)ffx_inodes[inode];
		ffx_page.mapping = &ffx_mapping;
	}
	ffx_page.index = index;
}

int ffx_page_count(void) { return page_count(&ffx_page); }

int get_user_pages_fast(unsigned long start, int nr_pages, int write, struct page **pages)
{
	if (nr_pages != 1 || (start & PAGE_MASK) != ffx_page_addr)
		return -EFAULT;
	get_page(&ffx_page);
	pages[0] = &ffx_page;
	return 1;
}

/* The key of the word at uaddr: 0 or the look-up's error; its three fields out. */
int ffx_key(u32 *uaddr, int shared, u64 *ptr, unsigned long *word, unsigned int *offset)
{
	union futex_key key = FUTEX_KEY_INIT;
	int ret = get_futex_key(uaddr, shared ? FUTEX_FL_SHARED : 0, &key, 1);

	if (!ret) {
		*ptr = key.both.ptr;
		*word = key.both.word;
		*offset = key.both.offset;
		put_futex_key(&key);
	}
	return ret;
}

/* The bucket index of a private word, and its waiter count and queued entries. */
int ffx_bucket(u32 *uaddr)
{
	union futex_key key = FUTEX_KEY_INIT;

	if (get_futex_key(uaddr, 0, &key, 1))
		return -1;
	return (int)(hash_futex(&key) - futex_queues);
}

int ffx_bucket_waiters(int bucket)
{
	return hb_waiters_pending(&futex_queues[bucket]);
}

/* Waiters queued on the private word at uaddr. */
int ffx_queued(u32 *uaddr)
{
	union futex_key key = FUTEX_KEY_INIT;
	struct futex_hash_bucket *hb;
	struct futex_q *q;
	int n = 0;

	if (get_futex_key(uaddr, 0, &key, 1))
		return -1;
	hb = hash_futex(&key);
	nv::guard<spinlock_t> g(&hb->lock);
	plist_for_each_entry(q, &hb->chain, list)
		if (match_futex(&q->key, &key))
			n++;
	return n;
}

/* The operations on private words, with every bit of the bitset. */
int ffx_wait(u32 *uaddr, u32 val)
{
	return futex_wait(uaddr, 0, val, NULL, FUTEX_BITSET_ANY);
}

int ffx_wake(u32 *uaddr, int nr)
{
	return futex_wake(uaddr, 0, nr, FUTEX_BITSET_ANY);
}

/* A requeue; cmp < 0: the plain one, without the comparison. */
int ffx_requeue(u32 *uaddr1, u32 *uaddr2, int nr_wake, int nr_requeue, long long cmp)
{
	u32 cmpval = (u32)cmp;

	return futex_requeue(uaddr1, 0, uaddr2, nr_wake, nr_requeue, cmp < 0 ? NULL : &cmpval, 0);
}

/* The neighbours. */
int PageHuge(struct page *page) { return 0; }
void __put_page(struct page *page) { BUG(); }
void __lock_page(struct page *page) { BUG(); }
void unlock_page(struct page *page) { BUG(); }
int fixup_user_fault(struct task_struct *tsk, struct mm_struct *mm, unsigned long address,
		     unsigned int fault_flags, bool *unlocked)
{
	return -EFAULT;
}
void *alloc_large_system_hash(const char *tablename, unsigned long bucketsize,
			      unsigned long numentries, int scale, int flags,
			      unsigned int *hash_shift, unsigned int *hash_mask,
			      unsigned long low_limit, unsigned long high_limit)
{
	BUG();
}
struct task_struct *find_get_task_by_vpid(int nr) { return nullptr; }
void hrtimer_init_sleeper(struct hrtimer_sleeper *sl, struct task_struct *task) { BUG(); }
ktime_t ktime_add_safe(const ktime_t lhs, const ktime_t rhs) { return lhs + rhs; }
long do_no_restart_syscall(struct restart_block *parm) { return -EINTR; }

} /* extern "C" */
