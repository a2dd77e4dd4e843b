// SPDX-License-Identifier: GPL-2.0
/*
 * The inode cache: allocation and initialisation of inodes, the global
 * hash by (super block, number or key), the per-super-block list of all
 * inodes and LRU of unused ones, the final iput that caches or evicts,
 * eviction, link counts and pseudo inode numbers.
 *
 * Lock order: iunique_lock, inode_hash_lock, then i_lock;
 * inode_hash_lock before s_inode_list_lock; s_inode_list_lock before
 * i_lock; the LRU lock takes i_lock only by try-lock.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/cdev.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/posix_acl.h>
#include <norva/pagemap.h>
#include <norva/pipe_fs_i.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/list_lru.h>
#include <norva/memblock.h>
#include <norva/percpu.h>
#include <norva/uidgid.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/wait_bit.h>
#include "internal.h"

static unsigned int i_hash_mask;
static unsigned int i_hash_shift;
static struct hlist_head *inode_hashtable;
static DEFINE_SPINLOCK(inode_hash_lock);

struct inodes_stat_t inodes_stat;

static DEFINE_PER_CPU(unsigned long, nr_inodes);
static DEFINE_PER_CPU(unsigned long, nr_unused);

static struct kmem_cache *inode_cachep;

static long get_nr_inodes(void)
{
	long sum = 0;
	int i;

	for_each_possible_cpu(i)
		sum += per_cpu(nr_inodes, i);
	return sum < 0 ? 0 : sum;
}

static inline long get_nr_inodes_unused(void)
{
	long sum = 0;
	int i;

	for_each_possible_cpu(i)
		sum += per_cpu(nr_unused, i);
	return sum < 0 ? 0 : sum;
}

static unsigned long hash(struct super_block *sb, unsigned long hashval)
{
	unsigned long tmp;

	tmp = (hashval * (unsigned long)sb) ^ (GOLDEN_RATIO_PRIME + hashval) / L1_CACHE_BYTES;
	tmp = tmp ^ ((tmp ^ GOLDEN_RATIO_PRIME) >> i_hash_shift);
	return tmp & i_hash_mask;
}

static int no_open(struct inode *inode, struct file *file)
{
	return -ENXIO;
}

extern "C" {

const struct address_space_operations empty_aops = {};
EXPORT_SYMBOL(empty_aops);

const struct inode_operations empty_iops = {};
EXPORT_SYMBOL(empty_iops);

const struct file_operations no_open_fops = { .open = no_open };

unsigned long get_nr_dirty_inodes(void)
{
	long nr_dirty = get_nr_inodes() - get_nr_inodes_unused();

	return nr_dirty > 0 ? (unsigned long)nr_dirty : 0;
}

int inode_init_always(struct super_block *sb, struct inode *inode)
{
	struct address_space *const mapping = &inode->i_data;

	inode->i_sb = sb;
	inode->i_blkbits = sb->s_blocksize_bits;
	inode->i_flags = 0;
	atomic64_set(&inode->i_sequence, 0);
	atomic_set(&inode->i_count, 1);
	inode->i_op = &empty_iops;
	inode->i_fop = &no_open_fops;
	inode->__i_nlink = 1;
	inode->i_opflags = 0;
	if (sb->s_xattr)
		inode->i_opflags |= IOPF_XATTR;
	inode->i_uid = make_kuid(sb->s_user_ns, 0);
	inode->i_gid = make_kgid(sb->s_user_ns, 0);
	atomic_set(&inode->i_writecount, 0);
	inode->i_size = 0;
	inode->i_write_hint = WRITE_LIFE_NOT_SET;
	inode->i_blocks = 0;
	inode->i_bytes = 0;
	inode->i_generation = 0;
	inode->i_pipe = NULL;
	inode->i_rdev = 0;
	inode->dirtied_when = 0;
	inode->i_wb_frn_winner = 0;
	inode->i_wb_frn_avg_time = 0;
	inode->i_wb_frn_history = 0;

	if (security_inode_alloc(inode))
		goto out;
	spin_lock_init(&inode->i_lock);
	init_rwsem(&inode->i_rwsem);
	atomic_set(&inode->i_dio_count, 0);

	mapping->a_ops = &empty_aops;
	mapping->host = inode;
	mapping->flags = 0;
	mapping->wb_err = 0;
	atomic_set(&mapping->i_mmap_writable, 0);
	mapping->gfp_mask = GFP_HIGHUSER_MOVABLE;
	mapping->private_data = NULL;
	mapping->writeback_index = 0;
	inode->i_private = NULL;
	inode->i_mapping = mapping;
	INIT_HLIST_HEAD(&inode->i_dentry); /* shares its space with i_rcu */
	inode->i_acl = inode->i_default_acl = ACL_NOT_CACHED;
	inode->i_fsnotify_mask = 0;
	inode->i_flctx = NULL;
	this_cpu_inc(nr_inodes);
	return 0;
out:
	return -ENOMEM;
}
EXPORT_SYMBOL(inode_init_always);

void address_space_init_once(struct address_space *mapping)
{
	memset(mapping, 0, sizeof(*mapping));
	INIT_RADIX_TREE(&mapping->i_pages, GFP_ATOMIC | __GFP_ACCOUNT);
	init_rwsem(&mapping->i_mmap_rwsem);
	INIT_LIST_HEAD(&mapping->private_list);
	spin_lock_init(&mapping->private_lock);
	mapping->i_mmap = RB_ROOT_CACHED;
}
EXPORT_SYMBOL(address_space_init_once);

void inode_init_once(struct inode *inode)
{
	memset(inode, 0, sizeof(*inode));
	INIT_HLIST_NODE(&inode->i_hash);
	INIT_LIST_HEAD(&inode->i_devices);
	INIT_LIST_HEAD(&inode->i_io_list);
	INIT_LIST_HEAD(&inode->i_wb_list);
	INIT_LIST_HEAD(&inode->i_lru);
	address_space_init_once(&inode->i_data);
	seqcount_init(&inode->i_size_seqcount);
}
EXPORT_SYMBOL(inode_init_once);

static void init_once(void *foo)
{
	inode_init_once((struct inode *)foo);
}

void __destroy_inode(struct inode *inode)
{
	BUG_ON(!list_empty(&inode->i_data.private_list));
	security_inode_free(inode);
	if (!inode->i_nlink) {
		WARN_ON(atomic_long_read(&inode->i_sb->s_remove_count) == 0);
		atomic_long_dec(&inode->i_sb->s_remove_count);
	}
	/* Cached ACLs lose the slots' references. */
	if (inode->i_acl && !is_uncached_acl(inode->i_acl))
		posix_acl_release(inode->i_acl);
	if (inode->i_default_acl && !is_uncached_acl(inode->i_default_acl))
		posix_acl_release(inode->i_default_acl);
	this_cpu_dec(nr_inodes);
}
EXPORT_SYMBOL(__destroy_inode);

static void i_callback(struct rcu_head *head)
{
	struct inode *inode = container_of(head, struct inode, i_rcu);

	kmem_cache_free(inode_cachep, inode);
}

void free_inode_nonrcu(struct inode *inode)
{
	kmem_cache_free(inode_cachep, inode);
}
EXPORT_SYMBOL(free_inode_nonrcu);

} /* extern "C" */

static struct inode *alloc_inode(struct super_block *sb)
{
	struct inode *inode;

	if (sb->s_op->alloc_inode)
		inode = sb->s_op->alloc_inode(sb);
	else
		inode = (struct inode *)kmem_cache_alloc(inode_cachep, GFP_KERNEL);
	if (!inode)
		return NULL;

	if (unlikely(inode_init_always(sb, inode))) {
		if (inode->i_sb->s_op->destroy_inode)
			inode->i_sb->s_op->destroy_inode(inode);
		else
			kmem_cache_free(inode_cachep, inode);
		return NULL;
	}
	return inode;
}

static void destroy_inode(struct inode *inode)
{
	BUG_ON(!list_empty(&inode->i_lru));
	__destroy_inode(inode);
	if (inode->i_sb->s_op->destroy_inode)
		inode->i_sb->s_op->destroy_inode(inode);
	else
		call_rcu_sched(&inode->i_rcu, i_callback);
}

extern "C" {

void drop_nlink(struct inode *inode)
{
	WARN_ON(inode->i_nlink == 0);
	inode->__i_nlink--;
	if (!inode->i_nlink)
		atomic_long_inc(&inode->i_sb->s_remove_count);
}
EXPORT_SYMBOL(drop_nlink);

void clear_nlink(struct inode *inode)
{
	if (inode->i_nlink) {
		inode->__i_nlink = 0;
		atomic_long_inc(&inode->i_sb->s_remove_count);
	}
}
EXPORT_SYMBOL(clear_nlink);

void set_nlink(struct inode *inode, unsigned int nlink)
{
	if (!nlink) {
		clear_nlink(inode);
	} else {
		if (inode->i_nlink == 0)
			atomic_long_dec(&inode->i_sb->s_remove_count);
		inode->__i_nlink = nlink;
	}
}
EXPORT_SYMBOL(set_nlink);

void inc_nlink(struct inode *inode)
{
	if (unlikely(inode->i_nlink == 0)) {
		WARN_ON(!(inode->i_state & INODE_LINKABLE));
		atomic_long_dec(&inode->i_sb->s_remove_count);
	}
	inode->__i_nlink++;
}
EXPORT_SYMBOL(inc_nlink);

void ihold(struct inode *inode)
{
	WARN_ON(atomic_inc_return(&inode->i_count) < 2);
}
EXPORT_SYMBOL(ihold);

void __iget(struct inode *inode)
{
	atomic_inc(&inode->i_count);
}

} /* extern "C" */

static void inode_lru_list_add(struct inode *inode)
{
	if (list_lru_add(&inode->i_sb->s_inode_lru, &inode->i_lru))
		this_cpu_inc(nr_unused);
	else
		inode->i_state |= I_REFERENCED;
}

static void inode_lru_list_del(struct inode *inode)
{
	if (list_lru_del(&inode->i_sb->s_inode_lru, &inode->i_lru))
		this_cpu_dec(nr_unused);
}

/* Caller holds i_lock. */
static void __inode_add_lru(struct inode *inode)
{
	if (inode->i_state & (I_DIRTY_ALL_LRU_MASK))
		return;
	if (atomic_read(&inode->i_count))
		return;
	if (!(inode->i_sb->s_flags & SB_ACTIVE))
		return;
	inode_lru_list_add(inode);
}

extern "C" {

void inode_add_lru(struct inode *inode)
{
	spin_lock(&inode->i_lock);
	__inode_add_lru(inode);
	spin_unlock(&inode->i_lock);
}

void inode_sb_list_add(struct inode *inode)
{
	struct super_block *sb = inode->i_sb;

	spin_lock(&sb->s_inode_list_lock);
	list_add(&inode->i_sb_list, &sb->s_inodes);
	spin_unlock(&sb->s_inode_list_lock);
}
EXPORT_SYMBOL_GPL(inode_sb_list_add);

} /* extern "C" */

static inline void inode_sb_list_del(struct inode *inode)
{
	struct super_block *sb = inode->i_sb;

	if (!list_empty(&inode->i_sb_list)) {
		spin_lock(&sb->s_inode_list_lock);
		list_del_init(&inode->i_sb_list);
		spin_unlock(&sb->s_inode_list_lock);
	}
}

extern "C" {

void __insert_inode_hash(struct inode *inode, unsigned long hashval)
{
	struct hlist_head *b = inode_hashtable + hash(inode->i_sb, hashval);

	spin_lock(&inode_hash_lock);
	spin_lock(&inode->i_lock);
	hlist_add_head(&inode->i_hash, b);
	spin_unlock(&inode->i_lock);
	spin_unlock(&inode_hash_lock);
}
EXPORT_SYMBOL(__insert_inode_hash);

void __remove_inode_hash(struct inode *inode)
{
	spin_lock(&inode_hash_lock);
	spin_lock(&inode->i_lock);
	hlist_del_init(&inode->i_hash);
	spin_unlock(&inode->i_lock);
	spin_unlock(&inode_hash_lock);
}
EXPORT_SYMBOL(__remove_inode_hash);

void clear_inode(struct inode *inode)
{
	BUG_ON(inode->i_data.nrpages);
	BUG_ON(inode->i_data.nrexceptional);
	BUG_ON(!list_empty(&inode->i_data.private_list));
	BUG_ON(!(inode->i_state & I_FREEING));
	BUG_ON(inode->i_state & I_CLEAR);
	BUG_ON(!list_empty(&inode->i_wb_list));
	inode->i_state = I_FREEING | I_CLEAR;
}
EXPORT_SYMBOL(clear_inode);

} /* extern "C" */

static void wake_up_inode(struct inode *inode)
{
	smp_mb();
	wake_up_var(&inode->i_state);
}

/*
 * Tears an inode down: it is I_FREEING and off the LRU, no new reference
 * can be taken. Waiters for it are woken once it is unhashed.
 */
static void evict(struct inode *inode)
{
	const struct super_operations *op = inode->i_sb->s_op;

	BUG_ON(!(inode->i_state & I_FREEING));
	BUG_ON(!list_empty(&inode->i_lru));

	if (!list_empty(&inode->i_io_list))
		inode_io_list_del(inode);
	inode_sb_list_del(inode);

	if (op->evict_inode) {
		op->evict_inode(inode);
	} else {
		truncate_inode_pages_final(&inode->i_data);
		clear_inode(inode);
	}
	if (S_ISCHR(inode->i_mode) && inode->i_cdev)
		cd_forget(inode);

	remove_inode_hash(inode);

	spin_lock(&inode->i_lock);
	wake_up_inode(inode);
	BUG_ON(inode->i_state != (I_FREEING | I_CLEAR));
	spin_unlock(&inode->i_lock);

	destroy_inode(inode);
}

static void dispose_list(struct list_head *head)
{
	while (!list_empty(head)) {
		struct inode *inode = list_first_entry(head, struct inode, i_lru);

		list_del_init(&inode->i_lru);
		evict(inode);
		cond_resched();
	}
}

extern "C" {

void evict_inodes(struct super_block *sb)
{
	struct list_head *pos, *next;
	LIST_HEAD(dispose);

again:
	spin_lock(&sb->s_inode_list_lock);
	for (pos = sb->s_inodes.next; pos != &sb->s_inodes; pos = next) {
		struct inode *inode = list_entry(pos, struct inode, i_sb_list);

		next = pos->next;
		if (atomic_read(&inode->i_count))
			continue;

		spin_lock(&inode->i_lock);
		if (inode->i_state & (I_NEW | I_FREEING | I_WILL_FREE)) {
			spin_unlock(&inode->i_lock);
			continue;
		}
		inode->i_state |= I_FREEING;
		inode_lru_list_del(inode);
		spin_unlock(&inode->i_lock);
		list_add(&inode->i_lru, &dispose);

		if (need_resched()) {
			spin_unlock(&sb->s_inode_list_lock);
			cond_resched();
			dispose_list(&dispose);
			goto again;
		}
	}
	spin_unlock(&sb->s_inode_list_lock);
	dispose_list(&dispose);
}
EXPORT_SYMBOL_GPL(evict_inodes);

int invalidate_inodes(struct super_block *sb, bool kill_dirty)
{
	int busy = 0;
	struct list_head *pos, *next;
	LIST_HEAD(dispose);

again:
	spin_lock(&sb->s_inode_list_lock);
	for (pos = sb->s_inodes.next; pos != &sb->s_inodes; pos = next) {
		struct inode *inode = list_entry(pos, struct inode, i_sb_list);

		next = pos->next;
		spin_lock(&inode->i_lock);
		if (inode->i_state & (I_NEW | I_FREEING | I_WILL_FREE)) {
			spin_unlock(&inode->i_lock);
			continue;
		}
		if ((inode->i_state & INODE_DIRTY_ALL) && !kill_dirty) {
			spin_unlock(&inode->i_lock);
			busy = 1;
			continue;
		}
		if (atomic_read(&inode->i_count)) {
			spin_unlock(&inode->i_lock);
			busy = 1;
			continue;
		}
		inode->i_state |= I_FREEING;
		inode_lru_list_del(inode);
		spin_unlock(&inode->i_lock);
		list_add(&inode->i_lru, &dispose);
		if (need_resched()) {
			spin_unlock(&sb->s_inode_list_lock);
			cond_resched();
			dispose_list(&dispose);
			goto again;
		}
	}
	spin_unlock(&sb->s_inode_list_lock);
	dispose_list(&dispose);
	return busy;
}

} /* extern "C" */

static enum lru_status inode_lru_isolate(struct list_head *item, struct list_lru_one *lru,
					 spinlock_t *lru_lock, void *arg)
	__no_thread_safety_analysis /* i_lock is taken by try-lock under the LRU lock */
{
	struct list_head *freeable = (struct list_head *)arg;
	struct inode *inode = container_of(item, struct inode, i_lru);

	if (!spin_trylock(&inode->i_lock))
		return LRU_SKIP;

	/* In use or not clean: off the LRU; a later iput puts it back. */
	if (atomic_read(&inode->i_count) || (inode->i_state & ~I_REFERENCED)) {
		list_lru_isolate(lru, &inode->i_lru);
		spin_unlock(&inode->i_lock);
		this_cpu_dec(nr_unused);
		return LRU_REMOVED;
	}

	/* Used since the last scan: a second chance. */
	if (inode->i_state & I_REFERENCED) {
		inode->i_state &= ~I_REFERENCED;
		spin_unlock(&inode->i_lock);
		return LRU_ROTATE;
	}

	/*
	 * Nothing caches pages or buffers of inodes yet (no page cache and no
	 * buffer layer are built), so an unused inode is always freeable here.
	 */
	WARN_ON(inode->i_state & I_NEW);
	inode->i_state |= I_FREEING;
	list_lru_isolate_move(lru, &inode->i_lru, freeable);
	spin_unlock(&inode->i_lock);

	this_cpu_dec(nr_unused);
	return LRU_REMOVED;
}

extern "C" long prune_icache_sb(struct super_block *sb, struct shrink_control *sc)
{
	LIST_HEAD(freeable);
	long freed;

	freed = (long)list_lru_walk_one(&sb->s_inode_lru, sc->nid, sc->memcg, inode_lru_isolate,
				       &freeable, &sc->nr_to_scan);
	dispose_list(&freeable);
	return freed;
}

/*
 * Sleeps until an inode that is being freed has been unhashed; called with
 * inode_hash_lock and i_lock held, returns with only inode_hash_lock.
 */
static void __wait_on_freeing_inode(struct inode *inode) __no_thread_safety_analysis
{
	wait_queue_head_t *wq = __var_waitqueue(&inode->i_state);
	struct wait_bit_queue_entry wbq;

	init_wait_var_entry(&wbq, &inode->i_state, 0);
	prepare_to_wait_event(wq, &wbq.wq_entry, ST_DEEP);
	spin_unlock(&inode->i_lock);
	spin_unlock(&inode_hash_lock);
	schedule();
	finish_wait(wq, &wbq.wq_entry);
	spin_lock(&inode_hash_lock);
}

/* With inode_hash_lock held: a referenced match, ESTALE for a creating one, or null. */
static struct inode *find_inode(struct super_block *sb, struct hlist_head *head,
				int (*test)(struct inode *, void *), void *data)
	__requires(&inode_hash_lock) __no_thread_safety_analysis /* the wait drops and retakes the hash lock */
{
	struct inode *inode = NULL;

repeat:
	hlist_for_each_entry(inode, head, i_hash) {
		if (inode->i_sb != sb)
			continue;
		if (!test(inode, data))
			continue;
		spin_lock(&inode->i_lock);
		if (inode->i_state & (I_FREEING | I_WILL_FREE)) {
			__wait_on_freeing_inode(inode);
			goto repeat;
		}
		if (unlikely(inode->i_state & INODE_CREATING)) {
			spin_unlock(&inode->i_lock);
			return (struct inode *)ERR_PTR(-ESTALE);
		}
		__iget(inode);
		spin_unlock(&inode->i_lock);
		return inode;
	}
	return NULL;
}

static struct inode *find_inode_fast(struct super_block *sb, struct hlist_head *head,
				     unsigned long ino) __requires(&inode_hash_lock)
	__no_thread_safety_analysis /* the wait drops and retakes the hash lock */
{
	struct inode *inode = NULL;

repeat:
	hlist_for_each_entry(inode, head, i_hash) {
		if (inode->i_ino != ino)
			continue;
		if (inode->i_sb != sb)
			continue;
		spin_lock(&inode->i_lock);
		if (inode->i_state & (I_FREEING | I_WILL_FREE)) {
			__wait_on_freeing_inode(inode);
			goto repeat;
		}
		if (unlikely(inode->i_state & INODE_CREATING)) {
			spin_unlock(&inode->i_lock);
			return (struct inode *)ERR_PTR(-ESTALE);
		}
		__iget(inode);
		spin_unlock(&inode->i_lock);
		return inode;
	}
	return NULL;
}

static void wait_on_inode(struct inode *inode)
{
	wait_var_event(&inode->i_state, !(READ_ONCE(inode->i_state) & I_NEW));
}

#define INODE_SEARCH_AGAIN ((struct inode *)ERR_PTR(-EAGAIN))

/*
 * A referenced inode a lookup found: null for a creating one (ESTALE),
 * the inode once it is no longer new, or INODE_SEARCH_AGAIN when its
 * creator gave up on it meanwhile.
 */
static struct inode *settle_found_inode(struct inode *inode)
{
	if (IS_ERR(inode))
		return NULL;
	wait_on_inode(inode);
	if (unlikely(inode_unhashed(inode))) {
		iput(inode);
		return INODE_SEARCH_AGAIN;
	}
	return inode;
}

#define LAST_INO_BATCH 1024
static DEFINE_PER_CPU(unsigned int, last_ino);

extern "C" {

unsigned int get_next_ino(void)
{
	unsigned int *p = &get_cpu_var(last_ino);
	unsigned int res = *p;

	if (unlikely((res & (LAST_INO_BATCH - 1)) == 0)) {
		static atomic_t shared_last_ino;
		int next = atomic_add_return(LAST_INO_BATCH, &shared_last_ino);

		res = (unsigned int)next - LAST_INO_BATCH;
	}
	res++;
	/* 0 is never an inode number. */
	if (unlikely(!res))
		res++;
	*p = res;
	put_cpu_var(last_ino);
	return res;
}
EXPORT_SYMBOL(get_next_ino);

struct inode *new_inode_pseudo(struct super_block *sb)
{
	struct inode *inode = alloc_inode(sb);

	if (inode) {
		spin_lock(&inode->i_lock);
		inode->i_state = 0;
		spin_unlock(&inode->i_lock);
		INIT_LIST_HEAD(&inode->i_sb_list);
	}
	return inode;
}

struct inode *new_inode(struct super_block *sb)
{
	struct inode *inode = new_inode_pseudo(sb);

	if (inode)
		inode_sb_list_add(inode);
	return inode;
}
EXPORT_SYMBOL(new_inode);

void unlock_new_inode(struct inode *inode)
{
	spin_lock(&inode->i_lock);
	WARN_ON(!(inode->i_state & I_NEW));
	inode->i_state &= ~(I_NEW | INODE_CREATING);
	wake_up_inode(inode);
	spin_unlock(&inode->i_lock);
}
EXPORT_SYMBOL(unlock_new_inode);

void discard_new_inode(struct inode *inode)
{
	spin_lock(&inode->i_lock);
	WARN_ON(!(inode->i_state & I_NEW));
	inode->i_state &= ~I_NEW;
	wake_up_inode(inode);
	spin_unlock(&inode->i_lock);
	iput(inode);
}
EXPORT_SYMBOL(discard_new_inode);

void lock_two_nondirectories(struct inode *inode1, struct inode *inode2)
	__no_thread_safety_analysis /* which locks are taken depends on the inodes */
{
	if (inode1 > inode2) {
		struct inode *t = inode1;

		inode1 = inode2;
		inode2 = t;
	}
	if (inode1 && !S_ISDIR(inode1->i_mode))
		inode_lock(inode1);
	if (inode2 && !S_ISDIR(inode2->i_mode) && inode2 != inode1)
		inode_lock(inode2);
}
EXPORT_SYMBOL(lock_two_nondirectories);

void unlock_two_nondirectories(struct inode *inode1, struct inode *inode2)
	__no_thread_safety_analysis
{
	if (inode1 && !S_ISDIR(inode1->i_mode))
		inode_unlock(inode1);
	if (inode2 && !S_ISDIR(inode2->i_mode) && inode2 != inode1)
		inode_unlock(inode2);
}
EXPORT_SYMBOL(unlock_two_nondirectories);

struct inode *inode_insert5(struct inode *inode, unsigned long hashval,
			    int (*test)(struct inode *, void *), int (*set)(struct inode *, void *),
			    void *data)
{
	struct hlist_head *head = inode_hashtable + hash(inode->i_sb, hashval);
	struct inode *old;
	bool creating = inode->i_state & INODE_CREATING;

again:
	spin_lock(&inode_hash_lock);
	old = find_inode(inode->i_sb, head, test, data);
	if (unlikely(old)) {
		spin_unlock(&inode_hash_lock);
		old = settle_found_inode(old);
		if (old == INODE_SEARCH_AGAIN)
			goto again;
		return old;
	}

	if (set && unlikely(set(inode, data))) {
		inode = NULL;
		goto unlock;
	}

	spin_lock(&inode->i_lock);
	inode->i_state |= I_NEW;
	hlist_add_head(&inode->i_hash, head);
	spin_unlock(&inode->i_lock);
	if (!creating)
		inode_sb_list_add(inode);
unlock:
	spin_unlock(&inode_hash_lock);
	return inode;
}
EXPORT_SYMBOL(inode_insert5);

struct inode *iget5_locked(struct super_block *sb, unsigned long hashval,
			   int (*test)(struct inode *, void *), int (*set)(struct inode *, void *),
			   void *data)
{
	struct inode *inode = ilookup5(sb, hashval, test, data);

	if (!inode) {
		struct inode *new_inode = alloc_inode(sb);

		if (new_inode) {
			new_inode->i_state = 0;
			inode = inode_insert5(new_inode, hashval, test, set, data);
			if (unlikely(inode != new_inode))
				destroy_inode(new_inode);
		}
	}
	return inode;
}
EXPORT_SYMBOL(iget5_locked);

struct inode *iget_locked(struct super_block *sb, unsigned long ino)
{
	struct hlist_head *head = inode_hashtable + hash(sb, ino);
	struct inode *inode;

again:
	spin_lock(&inode_hash_lock);
	inode = find_inode_fast(sb, head, ino);
	spin_unlock(&inode_hash_lock);
	if (inode) {
		inode = settle_found_inode(inode);
		if (inode == INODE_SEARCH_AGAIN)
			goto again;
		return inode;
	}

	inode = alloc_inode(sb);
	if (inode) {
		struct inode *old;

		spin_lock(&inode_hash_lock);
		/* The lock was dropped: look again. */
		old = find_inode_fast(sb, head, ino);
		if (!old) {
			inode->i_ino = ino;
			spin_lock(&inode->i_lock);
			inode->i_state = I_NEW;
			hlist_add_head(&inode->i_hash, head);
			spin_unlock(&inode->i_lock);
			inode_sb_list_add(inode);
			spin_unlock(&inode_hash_lock);
			return inode;
		}

		/* Another task inserted it meanwhile. */
		spin_unlock(&inode_hash_lock);
		destroy_inode(inode);
		inode = settle_found_inode(old);
		if (inode == INODE_SEARCH_AGAIN)
			goto again;
	}
	return inode;
}
EXPORT_SYMBOL(iget_locked);

} /* extern "C" */

/* With iunique_lock held: is ino free on sb? */
static int test_inode_iunique(struct super_block *sb, unsigned long ino)
{
	struct hlist_head *b = inode_hashtable + hash(sb, ino);
	struct inode *inode;

	spin_lock(&inode_hash_lock);
	hlist_for_each_entry(inode, b, i_hash) {
		if (inode->i_ino == ino && inode->i_sb == sb) {
			spin_unlock(&inode_hash_lock);
			return 0;
		}
	}
	spin_unlock(&inode_hash_lock);
	return 1;
}

extern "C" {

ino_t iunique(struct super_block *sb, ino_t max_reserved)
{
	static DEFINE_SPINLOCK(iunique_lock);
	static unsigned int counter;
	ino_t res;

	spin_lock(&iunique_lock);
	do {
		if (counter <= max_reserved)
			counter = (unsigned int)max_reserved + 1;
		res = counter++;
	} while (!test_inode_iunique(sb, res));
	spin_unlock(&iunique_lock);
	return res;
}
EXPORT_SYMBOL(iunique);

struct inode *igrab(struct inode *inode)
{
	spin_lock(&inode->i_lock);
	if (!(inode->i_state & (I_FREEING | I_WILL_FREE))) {
		__iget(inode);
		spin_unlock(&inode->i_lock);
	} else {
		spin_unlock(&inode->i_lock);
		inode = NULL;
	}
	return inode;
}
EXPORT_SYMBOL(igrab);

struct inode *ilookup5_nowait(struct super_block *sb, unsigned long hashval,
			      int (*test)(struct inode *, void *), void *data)
{
	struct hlist_head *head = inode_hashtable + hash(sb, hashval);
	struct inode *inode;

	spin_lock(&inode_hash_lock);
	inode = find_inode(sb, head, test, data);
	spin_unlock(&inode_hash_lock);
	return IS_ERR(inode) ? NULL : inode;
}
EXPORT_SYMBOL(ilookup5_nowait);

struct inode *ilookup5(struct super_block *sb, unsigned long hashval,
		       int (*test)(struct inode *, void *), void *data)
{
	struct inode *inode;

again:
	inode = ilookup5_nowait(sb, hashval, test, data);
	if (inode) {
		inode = settle_found_inode(inode);
		if (inode == INODE_SEARCH_AGAIN)
			goto again;
	}
	return inode;
}
EXPORT_SYMBOL(ilookup5);

struct inode *ilookup(struct super_block *sb, unsigned long ino)
{
	struct hlist_head *head = inode_hashtable + hash(sb, ino);
	struct inode *inode;

again:
	spin_lock(&inode_hash_lock);
	inode = find_inode_fast(sb, head, ino);
	spin_unlock(&inode_hash_lock);

	if (inode) {
		inode = settle_found_inode(inode);
		if (inode == INODE_SEARCH_AGAIN)
			goto again;
	}
	return inode;
}
EXPORT_SYMBOL(ilookup);

struct inode *find_inode_nowait(struct super_block *sb, unsigned long hashval,
				int (*match)(struct inode *, unsigned long, void *), void *data)
{
	struct hlist_head *head = inode_hashtable + hash(sb, hashval);
	struct inode *inode, *ret_inode = NULL;
	int mval;

	spin_lock(&inode_hash_lock);
	hlist_for_each_entry(inode, head, i_hash) {
		if (inode->i_sb != sb)
			continue;
		mval = match(inode, hashval, data);
		if (mval == 0)
			continue;
		if (mval == 1)
			ret_inode = inode;
		goto out;
	}
out:
	spin_unlock(&inode_hash_lock);
	return ret_inode;
}
EXPORT_SYMBOL(find_inode_nowait);

int insert_inode_locked(struct inode *inode)
	__no_thread_safety_analysis /* the bucket walk leaves the match locked */
{
	struct super_block *sb = inode->i_sb;
	ino_t ino = inode->i_ino;
	struct hlist_head *head = inode_hashtable + hash(sb, ino);

	while (1) {
		struct inode *old = NULL;

		spin_lock(&inode_hash_lock);
		hlist_for_each_entry(old, head, i_hash) {
			if (old->i_ino != ino)
				continue;
			if (old->i_sb != sb)
				continue;
			spin_lock(&old->i_lock);
			if (old->i_state & (I_FREEING | I_WILL_FREE)) {
				spin_unlock(&old->i_lock);
				continue;
			}
			break;
		}
		if (likely(!old)) {
			spin_lock(&inode->i_lock);
			inode->i_state |= I_NEW | INODE_CREATING;
			hlist_add_head(&inode->i_hash, head);
			spin_unlock(&inode->i_lock);
			spin_unlock(&inode_hash_lock);
			return 0;
		}
		if (unlikely(old->i_state & INODE_CREATING)) {
			spin_unlock(&old->i_lock);
			spin_unlock(&inode_hash_lock);
			return -EBUSY;
		}
		__iget(old);
		spin_unlock(&old->i_lock);
		spin_unlock(&inode_hash_lock);
		wait_on_inode(old);
		if (unlikely(!inode_unhashed(old))) {
			iput(old);
			return -EBUSY;
		}
		iput(old);
	}
}
EXPORT_SYMBOL(insert_inode_locked);

int insert_inode_locked4(struct inode *inode, unsigned long hashval,
			 int (*test)(struct inode *, void *), void *data)
{
	struct inode *old;

	inode->i_state |= INODE_CREATING;
	old = inode_insert5(inode, hashval, test, NULL, data);
	if (old != inode) {
		iput(old);
		return -EBUSY;
	}
	return 0;
}
EXPORT_SYMBOL(insert_inode_locked4);

int generic_delete_inode(struct inode *inode)
{
	return 1;
}
EXPORT_SYMBOL(generic_delete_inode);

} /* extern "C" */

/* The last reference is gone; called with i_lock held, which it releases. */
static void iput_final(struct inode *inode) __releases(&inode->i_lock) __no_thread_safety_analysis
{
	struct super_block *sb = inode->i_sb;
	const struct super_operations *op = inode->i_sb->s_op;
	int drop;

	WARN_ON(inode->i_state & I_NEW);

	if (op->drop_inode)
		drop = op->drop_inode(inode);
	else
		drop = !inode->i_nlink || inode_unhashed(inode);

	if (!drop && (sb->s_flags & SB_ACTIVE)) {
		__inode_add_lru(inode);
		spin_unlock(&inode->i_lock);
		return;
	}

	if (!drop) {
		inode->i_state |= I_WILL_FREE;
		spin_unlock(&inode->i_lock);
		write_inode_now(inode, 1);
		spin_lock(&inode->i_lock);
		WARN_ON(inode->i_state & I_NEW);
		inode->i_state &= ~I_WILL_FREE;
	}

	inode->i_state |= I_FREEING;
	if (!list_empty(&inode->i_lru))
		inode_lru_list_del(inode);
	spin_unlock(&inode->i_lock);

	evict(inode);
}

extern "C" {

void iput(struct inode *inode)
{
	if (!inode)
		return;
	BUG_ON(inode->i_state & I_CLEAR);
retry:
	if (atomic_dec_and_lock(&inode->i_count, &inode->i_lock)) {
		if (inode->i_nlink && (inode->i_state & I_DIRTY_TIME)) {
			atomic_inc(&inode->i_count);
			spin_unlock(&inode->i_lock);
			__mark_inode_dirty(inode, I_DIRTY_SYNC);
			goto retry;
		}
		iput_final(inode);
	}
}
EXPORT_SYMBOL(iput);

sector_t bmap(struct inode *inode, sector_t block)
{
	sector_t res = 0;

	if (inode->i_mapping->a_ops->bmap)
		res = inode->i_mapping->a_ops->bmap(inode->i_mapping, block);
	return res;
}
EXPORT_SYMBOL(bmap);

void init_special_inode(struct inode *inode, umode_t mode, dev_t rdev)
{
	inode->i_mode = mode;
	/*
	 * Block devices keep no_open_fops (open fails with ENXIO) until the
	 * block-device files are built.
	 */
	if (S_ISCHR(mode)) {
		inode->i_fop = &def_chr_fops;
		inode->i_rdev = rdev;
	} else if (S_ISBLK(mode)) {
		inode->i_rdev = rdev;
	} else if (S_ISFIFO(mode)) {
		inode->i_fop = &pipefifo_fops;
	} else if (S_ISSOCK(mode)) {
		; /* leave it no_open_fops */
	} else {
		pr_debug("init_special_inode: bogus i_mode (%o) for inode %s:%lu\n", mode,
			 inode->i_sb->s_id, inode->i_ino);
	}
}
EXPORT_SYMBOL(init_special_inode);

void inode_init_owner(struct inode *inode, const struct inode *dir, umode_t mode)
{
	inode->i_uid = current_fsuid();
	if (dir && dir->i_mode & S_ISGID) {
		inode->i_gid = dir->i_gid;
		if (S_ISDIR(mode))
			mode |= S_ISGID;
		else if ((mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP) &&
			 !in_group_p(inode->i_gid) && !capable_wrt_inode_uidgid(dir, CAP_FSETID))
			mode &= ~S_ISGID;
	} else {
		inode->i_gid = current_fsgid();
	}
	inode->i_mode = mode;
}
EXPORT_SYMBOL(inode_init_owner);

bool inode_owner_or_capable(const struct inode *inode)
{
	struct user_namespace *ns;

	if (uid_eq(current_fsuid(), inode->i_uid))
		return true;
	ns = current_user_ns();
	if (kuid_has_mapping(ns, inode->i_uid) && ns_capable(ns, CAP_FOWNER))
		return true;
	return false;
}
EXPORT_SYMBOL(inode_owner_or_capable);

void inode_dio_wait(struct inode *inode)
{
	wait_var_event(&inode->i_dio_count, !atomic_read(&inode->i_dio_count));
}
EXPORT_SYMBOL(inode_dio_wait);

void inode_set_flags(struct inode *inode, unsigned int flags, unsigned int mask)
{
	unsigned int old_flags, new_flags;

	WARN_ON_ONCE(flags & ~mask);
	do {
		old_flags = READ_ONCE(inode->i_flags);
		new_flags = (old_flags & ~mask) | flags;
	} while (unlikely(cmpxchg(&inode->i_flags, old_flags, new_flags) != old_flags));
}
EXPORT_SYMBOL(inode_set_flags);

void inode_nohighmem(struct inode *inode)
{
	inode->i_mapping->gfp_mask = GFP_USER;
}
EXPORT_SYMBOL(inode_nohighmem);

int inode_needs_sync(struct inode *inode)
{
	if (IS_SYNC(inode))
		return 1;
	if (S_ISDIR(inode->i_mode) &&
	    ((inode->i_sb->s_flags & (SB_SYNCHRONOUS | SB_DIRSYNC)) ||
	     (inode->i_flags & (IFLAG_SYNC | IFLAG_DIRSYNC))))
		return 1;
	return 0;
}
EXPORT_SYMBOL(inode_needs_sync);

/* "inode-nr" and "inode-state": the counters refreshed from the per-CPU sums. */
int proc_nr_inodes(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		   loff_t *ppos)
{
	inodes_stat.nr_inodes = get_nr_inodes();
	inodes_stat.nr_unused = get_nr_inodes_unused();
	return proc_doulongvec_minmax(table, write, buffer, lenp, ppos);
}

static unsigned long ihash_entries;

void __init inode_init_early(void)
{
	inode_hashtable = (struct hlist_head *)alloc_large_system_hash(
		"Inode-cache", sizeof(struct hlist_head), ihash_entries, 14, HASH_EARLY | HASH_ZERO,
		&i_hash_shift, &i_hash_mask, 0, 0);
}

void __init inode_init(void)
{
	inode_cachep = kmem_cache_create("inode_cache", sizeof(struct inode), __alignof__(struct inode),
					 SLAB_RECLAIM_ACCOUNT | SLAB_PANIC | SLAB_MEM_SPREAD |
						 SLAB_ACCOUNT,
					 init_once);
}

} /* extern "C" */

static int __init set_ihash_entries(char *str)
{
	if (!str)
		return 0;
	ihash_entries = simple_strtoul(str, &str, 0);
	return 1;
}
__setup("ihash_entries=", set_ihash_entries);
