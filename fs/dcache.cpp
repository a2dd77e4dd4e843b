// SPDX-License-Identifier: GPL-2.0
/*
 * The dentry cache: allocation, the hash by (parent, name), lookups with
 * and without locks, attaching inodes, moves, parallel lookups of one
 * name, and the end of a dentry's life: dput, killing, the LRU of unused
 * dentries and its shrinker scan, and walks over subtrees.
 *
 * Lock order: rename_lock (write), then a parent's d_lock, then a child's;
 * an inode's i_lock before its dentries' locks; a dentry lock before a
 * hash bucket's bit lock. Killing needs i_lock, the parent's lock and the
 * dentry's lock: a path that holds the dentry lock first takes the others
 * by try-lock or drops it and retakes all three in order.
 */
#include <norva/bug.h>
#include <norva/cdev.h>
#include <norva/dcache.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/fsnotify.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/list_lru.h>
#include <norva/memblock.h>
#include <norva/namei.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/wait_bit.h>
#include <norva/mount.h>
#include "internal.h"

DEFINE_SEQLOCK(rename_lock);
EXPORT_SYMBOL(rename_lock);

static struct kmem_cache *dentry_cache;

struct dentry_stat_t dentry_stat = {
	.nr_dentry = 0,
	.nr_unused = 0,
	.age_limit = 45,
	.want_pages = 0,
	.dummy = {0, 0},
};

static DEFINE_PER_CPU(long, nr_dentry);
static DEFINE_PER_CPU(long, nr_dentry_unused);

static unsigned int d_hash_shift;
static struct hlist_bl_head *dentry_hashtable;

static inline struct hlist_bl_head *d_hash(unsigned int hash)
{
	return dentry_hashtable + (hash >> d_hash_shift);
}

#define IN_LOOKUP_SHIFT 10
static struct hlist_bl_head in_lookup_hashtable[1 << IN_LOOKUP_SHIFT];

static inline struct hlist_bl_head *in_lookup_hash(const struct dentry *parent, unsigned int hash)
{
	hash += (unsigned long)parent / L1_CACHE_BYTES;
	return in_lookup_hashtable + ((hash * GOLDEN_RATIO_PRIME) >> (32 - IN_LOOKUP_SHIFT));
}

static long get_nr_dentry(void)
{
	long sum = 0;
	int i;

	for_each_possible_cpu(i)
		sum += per_cpu(nr_dentry, i);
	return sum < 0 ? 0 : sum;
}

static long get_nr_dentry_unused(void)
{
	long sum = 0;
	int i;

	for_each_possible_cpu(i)
		sum += per_cpu(nr_dentry_unused, i);
	return sum < 0 ? 0 : sum;
}

/* Names that do not fit inline: a count (overlaid by the free's RCU head) and the bytes. */
struct external_name {
	union {
		atomic_t count;
		struct rcu_head head;
	} u;
	unsigned char name[];
};

static inline struct external_name *external_name(struct dentry *dentry)
{
	return container_of(dentry->d_name.name, struct external_name, name[0]);
}

static inline int dname_external(const struct dentry *dentry)
{
	return dentry->d_name.name != dentry->d_iname;
}

static void __d_free(struct rcu_head *head)
{
	struct dentry *dentry = container_of(head, struct dentry, d_u.d_rcu);

	kmem_cache_free(dentry_cache, dentry);
}

static void __d_free_external(struct rcu_head *head)
{
	struct dentry *dentry = container_of(head, struct dentry, d_u.d_rcu);

	kfree(external_name(dentry));
	kmem_cache_free(dentry_cache, dentry);
}

static void __d_free_external_name(struct rcu_head *head)
{
	struct external_name *name = container_of(head, struct external_name, u.head);

	kfree(name);
}

static void dentry_free(struct dentry *dentry)
{
	WARN_ON(!hlist_unhashed(&dentry->d_u.d_alias));
	if (unlikely(dname_external(dentry))) {
		struct external_name *p = external_name(dentry);

		if (likely(atomic_dec_and_test(&p->u.count))) {
			call_rcu(&dentry->d_u.d_rcu, __d_free_external);
			return;
		}
	}
	if (dentry->d_flags & DF_NORCU)
		__d_free(&dentry->d_u.d_rcu);
	else
		call_rcu(&dentry->d_u.d_rcu, __d_free);
}

/* ---------------------------------------------------------------------- */
/* Allocation. */

static struct dentry *__d_alloc(struct super_block *sb, const struct qstr *name)
{
	static const struct qstr slash_name = QSTR_INIT((const unsigned char *)"/", 1);
	struct dentry *dentry;
	unsigned char *dname;
	int err;

	dentry = (struct dentry *)kmem_cache_alloc(dentry_cache, GFP_KERNEL);
	if (!dentry)
		return NULL;

	dentry->d_iname[DNAME_INLINE_LEN - 1] = 0;
	if (unlikely(!name)) {
		name = &slash_name;
		dname = dentry->d_iname;
	} else if (name->len > DNAME_INLINE_LEN - 1) {
		struct external_name *p =
			(struct external_name *)kmalloc(sizeof(*p) + name->len + 1, GFP_KERNEL_ACCOUNT);

		if (!p) {
			kmem_cache_free(dentry_cache, dentry);
			return NULL;
		}
		atomic_set(&p->u.count, 1);
		dname = p->name;
	} else {
		dname = dentry->d_iname;
	}

	dentry->d_name.len = name->len;
	dentry->d_name.hash = name->hash;
	memcpy(dname, name->name, name->len);
	dname[name->len] = 0;
	/* A lockless reader that sees the pointer sees the terminated bytes. */
	smp_store_release(&dentry->d_name.name, (const unsigned char *)dname);

	dentry->d_lockref.count = 1;
	dentry->d_flags = 0;
	spin_lock_init(&dentry->d_lock);
	seqcount_init(&dentry->d_seq);
	dentry->d_inode = NULL;
	dentry->d_parent = dentry;
	dentry->d_sb = sb;
	dentry->d_op = NULL;
	dentry->d_fsdata = NULL;
	dentry->d_time = 0;
	INIT_HLIST_BL_NODE(&dentry->d_hash);
	INIT_LIST_HEAD(&dentry->d_lru);
	INIT_LIST_HEAD(&dentry->d_subdirs);
	INIT_HLIST_NODE(&dentry->d_u.d_alias);
	INIT_LIST_HEAD(&dentry->d_child);
	d_set_d_op(dentry, dentry->d_sb->s_d_op);

	if (dentry->d_op && dentry->d_op->d_init) {
		err = dentry->d_op->d_init(dentry);
		if (err) {
			if (dname_external(dentry))
				kfree(external_name(dentry));
			kmem_cache_free(dentry_cache, dentry);
			return NULL;
		}
	}
	this_cpu_inc(nr_dentry);
	return dentry;
}

extern "C" {

struct dentry *d_alloc(struct dentry *parent, const struct qstr *name)
{
	struct dentry *dentry = __d_alloc(parent->d_sb, name);

	if (!dentry)
		return NULL;
	spin_lock(&parent->d_lock);
	/* No need to check the parent: the caller holds a reference. */
	dget_dlock(parent);
	dentry->d_parent = parent;
	list_add(&dentry->d_child, &parent->d_subdirs);
	spin_unlock(&parent->d_lock);
	return dentry;
}
EXPORT_SYMBOL(d_alloc);

struct dentry *d_alloc_anon(struct super_block *sb)
{
	return __d_alloc(sb, NULL);
}
EXPORT_SYMBOL(d_alloc_anon);

struct dentry *d_alloc_cursor(struct dentry *parent)
{
	struct dentry *dentry = d_alloc_anon(parent->d_sb);

	if (dentry) {
		dentry->d_flags |= DF_CURSOR;
		dentry->d_parent = dget(parent);
	}
	return dentry;
}

struct dentry *d_alloc_pseudo(struct super_block *sb, const struct qstr *name)
{
	struct dentry *dentry = __d_alloc(sb, name);

	if (likely(dentry))
		dentry->d_flags |= DF_NORCU;
	return dentry;
}
EXPORT_SYMBOL(d_alloc_pseudo);

struct dentry *d_alloc_name(struct dentry *parent, const char *name)
{
	struct qstr q;

	q.name = (const unsigned char *)name;
	q.hash_len = hashlen_string(parent, name);
	return d_alloc(parent, &q);
}
EXPORT_SYMBOL(d_alloc_name);

void d_set_d_op(struct dentry *dentry, const struct dentry_operations *op)
{
	WARN_ON_ONCE(dentry->d_op);
	WARN_ON_ONCE(dentry->d_flags & DF_OP_FLAGS);
	dentry->d_op = op;
	if (!op)
		return;
	if (op->d_hash)
		dentry->d_flags |= DF_OP_HASH;
	if (op->d_compare)
		dentry->d_flags |= DF_OP_COMPARE;
	if (op->d_revalidate)
		dentry->d_flags |= DF_OP_REVALIDATE;
	if (op->d_weak_revalidate)
		dentry->d_flags |= DF_OP_WEAK_REVALIDATE;
	if (op->d_delete)
		dentry->d_flags |= DF_OP_DELETE;
	if (op->d_prune)
		dentry->d_flags |= DF_OP_PRUNE;
	if (op->d_real)
		dentry->d_flags |= DF_OP_REAL;
}
EXPORT_SYMBOL(d_set_d_op);

void d_set_fallthru(struct dentry *dentry)
{
	spin_lock(&dentry->d_lock);
	dentry->d_flags |= DF_FALLTHRU;
	spin_unlock(&dentry->d_lock);
}
EXPORT_SYMBOL(d_set_fallthru);

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* Attaching inodes. */

static unsigned int d_flags_for_inode(struct inode *inode)
{
	unsigned int add_flags = DF_REGULAR_TYPE;

	if (!inode)
		return DF_MISS_TYPE;

	if (S_ISDIR(inode->i_mode)) {
		add_flags = DF_DIRECTORY_TYPE;
		if (unlikely(!(inode->i_opflags & IOPF_LOOKUP))) {
			if (unlikely(!inode->i_op->lookup))
				add_flags = DF_AUTODIR_TYPE;
			else
				inode->i_opflags |= IOPF_LOOKUP;
		}
		goto type_determined;
	}

	if (unlikely(!(inode->i_opflags & IOPF_NOFOLLOW))) {
		if (unlikely(inode->i_op->get_link)) {
			add_flags = DF_SYMLINK_TYPE;
			goto type_determined;
		}
		inode->i_opflags |= IOPF_NOFOLLOW;
	}

	if (unlikely(!S_ISREG(inode->i_mode)))
		add_flags = DF_SPECIAL_TYPE;

type_determined:
	if (unlikely(inode->i_flags & IFLAG_AUTOMOUNT))
		add_flags |= DF_NEED_AUTOMOUNT;
	return add_flags;
}

static inline void __d_set_inode_and_type(struct dentry *dentry, struct inode *inode,
					  unsigned int type_flags)
{
	unsigned int flags;

	dentry->d_inode = inode;
	flags = READ_ONCE(dentry->d_flags);
	flags &= ~(DF_TYPE | DF_FALLTHRU);
	flags |= type_flags;
	smp_wmb();
	WRITE_ONCE(dentry->d_flags, flags);
}

static inline void __d_clear_type_and_inode(struct dentry *dentry)
{
	unsigned int flags = READ_ONCE(dentry->d_flags);

	flags &= ~(DF_TYPE | DF_FALLTHRU);
	WRITE_ONCE(dentry->d_flags, flags);
	dentry->d_inode = NULL;
}

static void __d_instantiate(struct dentry *dentry, struct inode *inode)
{
	unsigned int add_flags = d_flags_for_inode(inode);

	WARN_ON(d_in_lookup(dentry));
	spin_lock(&dentry->d_lock);
	hlist_add_head(&dentry->d_u.d_alias, &inode->i_dentry);
	raw_write_seqcount_begin(&dentry->d_seq);
	__d_set_inode_and_type(dentry, inode, add_flags);
	raw_write_seqcount_end(&dentry->d_seq);
	fsnotify_update_flags(dentry);
	spin_unlock(&dentry->d_lock);
}

extern "C" {

void d_instantiate(struct dentry *entry, struct inode *inode)
{
	BUG_ON(!hlist_unhashed(&entry->d_u.d_alias));
	if (inode) {
		security_d_instantiate(entry, inode);
		spin_lock(&inode->i_lock);
		__d_instantiate(entry, inode);
		spin_unlock(&inode->i_lock);
	}
}
EXPORT_SYMBOL(d_instantiate);

void d_instantiate_new(struct dentry *entry, struct inode *inode)
{
	BUG_ON(!hlist_unhashed(&entry->d_u.d_alias));
	BUG_ON(!inode);
	security_d_instantiate(entry, inode);
	spin_lock(&inode->i_lock);
	__d_instantiate(entry, inode);
	WARN_ON(!(inode->i_state & I_NEW));
	inode->i_state &= ~(I_NEW | INODE_CREATING);
	smp_mb();
	wake_up_var(&inode->i_state);
	spin_unlock(&inode->i_lock);
}
EXPORT_SYMBOL(d_instantiate_new);

struct dentry *d_make_root(struct inode *root_inode)
{
	struct dentry *res = NULL;

	if (root_inode) {
		res = d_alloc_anon(root_inode->i_sb);
		if (res)
			d_instantiate(res, root_inode);
		else
			iput(root_inode);
	}
	return res;
}
EXPORT_SYMBOL(d_make_root);

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* Hashing and lookup. */

static void __d_rehash(struct dentry *entry)
{
	struct hlist_bl_head *b = d_hash(entry->d_name.hash);

	hlist_bl_lock(b);
	hlist_bl_add_head(&entry->d_hash, b);
	hlist_bl_unlock(b);
}

static inline void dentry_rcuwalk_invalidate(struct dentry *dentry)
{
	smp_wmb();
	WRITE_ONCE(dentry->d_seq.sequence, dentry->d_seq.sequence + 2);
}

extern "C" {

void d_rehash(struct dentry *entry)
{
	spin_lock(&entry->d_lock);
	__d_rehash(entry);
	spin_unlock(&entry->d_lock);
}
EXPORT_SYMBOL(d_rehash);

void __d_drop(struct dentry *dentry)
{
	if (!d_unhashed(dentry)) {
		struct hlist_bl_head *b;

		if (unlikely(IS_ROOT(dentry)))
			b = &dentry->d_sb->s_roots;
		else
			b = d_hash(dentry->d_name.hash);

		hlist_bl_lock(b);
		__hlist_bl_del(&dentry->d_hash);
		hlist_bl_unlock(b);
		dentry->d_hash.pprev = NULL;
		dentry_rcuwalk_invalidate(dentry);
	}
}
EXPORT_SYMBOL(__d_drop);

void d_drop(struct dentry *dentry)
{
	spin_lock(&dentry->d_lock);
	__d_drop(dentry);
	spin_unlock(&dentry->d_lock);
}
EXPORT_SYMBOL(d_drop);

} /* extern "C" */

/* Byte comparison of a dentry name against a lookup key of len bytes. */
static inline int dentry_cmp(const struct dentry *dentry, const unsigned char *ct, unsigned int tcount)
{
	const unsigned char *cs = (const unsigned char *)READ_ONCE(dentry->d_name.name);

	return memcmp(cs, ct, tcount) != 0;
}

static inline bool d_same_name(const struct dentry *dentry, const struct dentry *parent,
			       const struct qstr *name)
{
	if (likely(!(parent->d_flags & DF_OP_COMPARE))) {
		if (dentry->d_name.len != name->len)
			return false;
		return dentry_cmp(dentry, name->name, name->len) == 0;
	}
	return parent->d_op->d_compare(dentry, dentry->d_name.len, (const char *)dentry->d_name.name,
				       name) == 0;
}

extern "C" {

struct dentry *__d_lookup_rcu(const struct dentry *parent, const struct qstr *name,
			      unsigned int *seqp)
{
	u64 hashlen = name->hash_len;
	const unsigned char *str = name->name;
	struct hlist_bl_head *b = d_hash(hashlen_hash(hashlen));
	struct hlist_bl_node *node;
	struct dentry *dentry;

	hlist_bl_for_each_entry_rcu(dentry, node, b, d_hash) {
		unsigned int seq;

seqretry:
		seq = READ_ONCE(dentry->d_seq.sequence) & ~1U;
		smp_rmb();
		if (dentry->d_parent != parent)
			continue;
		if (d_unhashed(dentry))
			continue;

		if (unlikely(parent->d_flags & DF_OP_COMPARE)) {
			unsigned int tlen;
			const char *tname;

			if (dentry->d_name.hash != hashlen_hash(hashlen))
				continue;
			tlen = dentry->d_name.len;
			tname = (const char *)dentry->d_name.name;
			if (read_seqcount_retry(&dentry->d_seq, seq)) {
				cpu_relax();
				goto seqretry;
			}
			if (parent->d_op->d_compare(dentry, tlen, tname, name) != 0)
				continue;
		} else {
			if (dentry->d_name.hash_len != hashlen)
				continue;
			if (dentry_cmp(dentry, str, hashlen_len(hashlen)) != 0)
				continue;
		}
		*seqp = seq;
		return dentry;
	}
	return NULL;
}

struct dentry *__d_lookup(const struct dentry *parent, const struct qstr *name)
{
	unsigned int hash = name->hash;
	struct hlist_bl_head *b = d_hash(hash);
	struct hlist_bl_node *node;
	struct dentry *found = NULL;
	struct dentry *dentry;

	rcu_read_lock();
	hlist_bl_for_each_entry_rcu(dentry, node, b, d_hash) {
		if (dentry->d_name.hash != hash)
			continue;

		spin_lock(&dentry->d_lock);
		if (dentry->d_parent != parent)
			goto next;
		if (d_unhashed(dentry))
			goto next;
		if (!d_same_name(dentry, parent, name))
			goto next;

		dentry->d_lockref.count++;
		found = dentry;
		spin_unlock(&dentry->d_lock);
		break;
next:
		spin_unlock(&dentry->d_lock);
	}
	rcu_read_unlock();
	return found;
}

struct dentry *d_lookup(const struct dentry *parent, const struct qstr *name)
{
	struct dentry *dentry;
	unsigned int seq;

	do {
		seq = read_seqbegin(&rename_lock);
		dentry = __d_lookup(parent, name);
		if (dentry)
			break;
	} while (read_seqretry(&rename_lock, seq));
	return dentry;
}
EXPORT_SYMBOL(d_lookup);

struct dentry *d_hash_and_lookup(struct dentry *dir, struct qstr *name)
{
	name->hash = full_name_hash(dir, (const char *)name->name, name->len);
	if (dir->d_flags & DF_OP_HASH) {
		int err = dir->d_op->d_hash(dir, name);

		if (unlikely(err < 0))
			return (struct dentry *)ERR_PTR(err);
	}
	return d_lookup(dir, name);
}
EXPORT_SYMBOL(d_hash_and_lookup);

struct dentry *d_find_any_alias(struct inode *inode)
{
	struct dentry *de = NULL;

	spin_lock(&inode->i_lock);
	if (!hlist_empty(&inode->i_dentry)) {
		de = hlist_entry(inode->i_dentry.first, struct dentry, d_u.d_alias);
		lockref_get(&de->d_lockref);
	}
	spin_unlock(&inode->i_lock);
	return de;
}
EXPORT_SYMBOL(d_find_any_alias);

struct dentry *d_find_alias(struct inode *inode)
{
	struct dentry *alias, *de = NULL;

	if (hlist_empty(&inode->i_dentry))
		return NULL;
	if (S_ISDIR(inode->i_mode))
		return d_find_any_alias(inode);
	spin_lock(&inode->i_lock);
	hlist_for_each_entry(alias, &inode->i_dentry, d_u.d_alias) {
		spin_lock(&alias->d_lock);
		if (!d_unhashed(alias)) {
			dget_dlock(alias);
			spin_unlock(&alias->d_lock);
			de = alias;
			break;
		}
		spin_unlock(&alias->d_lock);
	}
	spin_unlock(&inode->i_lock);
	return de;
}
EXPORT_SYMBOL(d_find_alias);

struct dentry *d_exact_alias(struct dentry *entry, struct inode *inode)
{
	struct dentry *alias;
	unsigned int hash = entry->d_name.hash;

	spin_lock(&inode->i_lock);
	hlist_for_each_entry(alias, &inode->i_dentry, d_u.d_alias) {
		if (alias->d_name.hash != hash)
			continue;
		if (alias->d_parent != entry->d_parent)
			continue;
		if (!d_same_name(alias, entry->d_parent, &entry->d_name))
			continue;
		spin_lock(&alias->d_lock);
		if (!d_unhashed(alias)) {
			spin_unlock(&alias->d_lock);
			alias = NULL;
		} else {
			dget_dlock(alias);
			__d_rehash(alias);
			spin_unlock(&alias->d_lock);
		}
		spin_unlock(&inode->i_lock);
		return alias;
	}
	spin_unlock(&inode->i_lock);
	return NULL;
}
EXPORT_SYMBOL(d_exact_alias);

struct dentry *dget_parent(struct dentry *dentry)
{
	struct dentry *ret;

repeat:
	ret = READ_ONCE(dentry->d_parent);
	spin_lock(&ret->d_lock);
	if (unlikely(ret != dentry->d_parent)) {
		spin_unlock(&ret->d_lock);
		goto repeat;
	}
	BUG_ON(!ret->d_lockref.count);
	ret->d_lockref.count++;
	spin_unlock(&ret->d_lock);
	return ret;
}
EXPORT_SYMBOL(dget_parent);

void take_dentry_name_snapshot(struct name_snapshot *name, struct dentry *dentry)
{
	spin_lock(&dentry->d_lock);
	if (unlikely(dname_external(dentry))) {
		struct external_name *p = external_name(dentry);

		atomic_inc(&p->u.count);
		spin_unlock(&dentry->d_lock);
		name->name = p->name;
	} else {
		memcpy(name->inline_name, dentry->d_iname, dentry->d_name.len + 1);
		spin_unlock(&dentry->d_lock);
		name->name = name->inline_name;
	}
}
EXPORT_SYMBOL(take_dentry_name_snapshot);

void release_dentry_name_snapshot(struct name_snapshot *name)
{
	if (unlikely(name->name != name->inline_name)) {
		struct external_name *p = container_of(name->name, struct external_name, name[0]);

		if (unlikely(atomic_dec_and_test(&p->u.count)))
			call_rcu(&p->u.head, __d_free_external_name);
	}
}
EXPORT_SYMBOL(release_dentry_name_snapshot);

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* Parallel lookups and adding. */

/* Directory changes under an in-lookup name: i_dir_seq is odd meanwhile. */
static inline unsigned int start_dir_add(struct inode *dir)
{
	for (;;) {
		unsigned int n = READ_ONCE(dir->i_dir_seq);

		if (!(n & 1) && cmpxchg(&dir->i_dir_seq, n, n + 1) == n)
			return n;
		cpu_relax();
	}
}

static inline void end_dir_add(struct inode *dir, unsigned int n)
{
	smp_store_release(&dir->i_dir_seq, n + 2);
}

static void __d_lookup_done(struct dentry *dentry)
{
	struct hlist_bl_head *b = in_lookup_hash(dentry->d_parent, dentry->d_name.hash);

	hlist_bl_lock(b);
	dentry->d_flags &= ~DF_PAR_LOOKUP;
	__hlist_bl_del(&dentry->d_u.d_in_lookup_hash);
	wake_up_all(dentry->d_wait);
	dentry->d_wait = NULL;
	hlist_bl_unlock(b);
	INIT_HLIST_NODE(&dentry->d_u.d_alias);
	INIT_LIST_HEAD(&dentry->d_lru);
}

extern "C" void d_lookup_done(struct dentry *dentry)
{
	if (unlikely(d_in_lookup(dentry))) {
		spin_lock(&dentry->d_lock);
		__d_lookup_done(dentry);
		spin_unlock(&dentry->d_lock);
	}
}

static void d_wait_lookup(struct dentry *dentry) __requires(&dentry->d_lock)
	__no_thread_safety_analysis /* drops and retakes d_lock while sleeping */
{
	if (d_in_lookup(dentry)) {
		wait_queue_head_t *wq = dentry->d_wait;
		struct wait_queue_entry wait;

		init_wait_entry(&wait, 0);
		do {
			prepare_to_wait_event(wq, &wait, ST_DEEP);
			spin_unlock(&dentry->d_lock);
			schedule();
			spin_lock(&dentry->d_lock);
		} while (d_in_lookup(dentry));
		finish_wait(wq, &wait);
	}
}

extern "C" struct dentry *d_alloc_parallel(struct dentry *parent, const struct qstr *name,
					    wait_queue_head_t *wq)
{
	unsigned int hash = name->hash;
	struct hlist_bl_head *b = in_lookup_hash(parent, hash);
	struct hlist_bl_node *node;
	struct dentry *new_dentry = d_alloc(parent, name);
	struct dentry *dentry;
	unsigned int seq, r_seq, d_seq;

	if (unlikely(!new_dentry))
		return (struct dentry *)ERR_PTR(-ENOMEM);

retry:
	rcu_read_lock();
	seq = smp_load_acquire(&parent->d_inode->i_dir_seq);
	r_seq = read_seqbegin(&rename_lock);
	dentry = __d_lookup_rcu(parent, name, &d_seq);
	if (unlikely(dentry)) {
		if (!lockref_get_not_dead(&dentry->d_lockref)) {
			rcu_read_unlock();
			goto retry;
		}
		if (read_seqcount_retry(&dentry->d_seq, d_seq)) {
			rcu_read_unlock();
			dput(dentry);
			goto retry;
		}
		rcu_read_unlock();
		dput(new_dentry);
		return dentry;
	}
	if (unlikely(read_seqretry(&rename_lock, r_seq))) {
		rcu_read_unlock();
		goto retry;
	}
	if (unlikely(seq & 1)) {
		rcu_read_unlock();
		goto retry;
	}

	hlist_bl_lock(b);
	if (unlikely(READ_ONCE(parent->d_inode->i_dir_seq) != seq)) {
		hlist_bl_unlock(b);
		rcu_read_unlock();
		goto retry;
	}
	/* Someone else may be looking the same name up: wait for that. */
	hlist_bl_for_each_entry(dentry, node, b, d_u.d_in_lookup_hash) {
		if (dentry->d_name.hash != hash)
			continue;
		if (dentry->d_parent != parent)
			continue;
		if (!d_same_name(dentry, parent, name))
			continue;
		hlist_bl_unlock(b);
		if (!lockref_get_not_dead(&dentry->d_lockref)) {
			rcu_read_unlock();
			goto retry;
		}
		rcu_read_unlock();
		spin_lock(&dentry->d_lock);
		d_wait_lookup(dentry);
		if (unlikely(dentry->d_name.hash != hash))
			goto mismatch;
		if (unlikely(dentry->d_parent != parent))
			goto mismatch;
		if (unlikely(d_unhashed(dentry)))
			goto mismatch;
		if (unlikely(!d_same_name(dentry, parent, name)))
			goto mismatch;
		spin_unlock(&dentry->d_lock);
		dput(new_dentry);
		return dentry;
	}
	rcu_read_unlock();
	new_dentry->d_flags |= DF_PAR_LOOKUP;
	new_dentry->d_wait = wq;
	hlist_bl_add_head(&new_dentry->d_u.d_in_lookup_hash, b);
	hlist_bl_unlock(b);
	return new_dentry;
mismatch:
	spin_unlock(&dentry->d_lock);
	dput(dentry);
	goto retry;
}
EXPORT_SYMBOL(d_alloc_parallel);

/* inode->i_lock held if inode is non-null; releases it. */
static void __d_add(struct dentry *dentry, struct inode *inode) __no_thread_safety_analysis
{
	struct inode *dir = NULL;
	unsigned int n = 0;

	spin_lock(&dentry->d_lock);
	if (unlikely(d_in_lookup(dentry))) {
		dir = dentry->d_parent->d_inode;
		n = start_dir_add(dir);
		__d_lookup_done(dentry);
	}
	if (inode) {
		unsigned int add_flags = d_flags_for_inode(inode);

		hlist_add_head(&dentry->d_u.d_alias, &inode->i_dentry);
		raw_write_seqcount_begin(&dentry->d_seq);
		__d_set_inode_and_type(dentry, inode, add_flags);
		raw_write_seqcount_end(&dentry->d_seq);
		fsnotify_update_flags(dentry);
	}
	__d_rehash(dentry);
	if (dir)
		end_dir_add(dir, n);
	spin_unlock(&dentry->d_lock);
	if (inode)
		spin_unlock(&inode->i_lock);
}

extern "C" void d_add(struct dentry *entry, struct inode *inode)
	__no_thread_safety_analysis /* __d_add releases i_lock */
{
	if (inode) {
		security_d_instantiate(entry, inode);
		spin_lock(&inode->i_lock);
	}
	__d_add(entry, inode);
}
EXPORT_SYMBOL(d_add);

/* ---------------------------------------------------------------------- */
/* Moves. */

static void swap_names(struct dentry *dentry, struct dentry *target)
{
	if (unlikely(dname_external(target))) {
		if (unlikely(dname_external(dentry))) {
			const unsigned char *t = target->d_name.name;

			target->d_name.name = dentry->d_name.name;
			dentry->d_name.name = t;
		} else {
			memcpy(target->d_iname, dentry->d_name.name, dentry->d_name.len + 1);
			dentry->d_name.name = target->d_name.name;
			target->d_name.name = target->d_iname;
		}
	} else {
		if (unlikely(dname_external(dentry))) {
			memcpy(dentry->d_iname, target->d_name.name, target->d_name.len + 1);
			target->d_name.name = dentry->d_name.name;
			dentry->d_name.name = dentry->d_iname;
		} else {
			unsigned char tmp[DNAME_INLINE_LEN];

			memcpy(tmp, dentry->d_iname, DNAME_INLINE_LEN);
			memcpy(dentry->d_iname, target->d_iname, DNAME_INLINE_LEN);
			memcpy(target->d_iname, tmp, DNAME_INLINE_LEN);
		}
	}
	u64 t = dentry->d_name.hash_len;

	dentry->d_name.hash_len = target->d_name.hash_len;
	target->d_name.hash_len = t;
}

static void copy_name(struct dentry *dentry, struct dentry *target)
{
	struct external_name *old_name = NULL;

	if (unlikely(dname_external(dentry)))
		old_name = external_name(dentry);
	if (unlikely(dname_external(target))) {
		atomic_inc(&external_name(target)->u.count);
		dentry->d_name = target->d_name;
	} else {
		memcpy(dentry->d_iname, target->d_name.name, target->d_name.len + 1);
		dentry->d_name.name = dentry->d_iname;
		dentry->d_name.hash_len = target->d_name.hash_len;
	}
	if (old_name && likely(atomic_dec_and_test(&old_name->u.count)))
		call_rcu(&old_name->u.head, __d_free_external_name);
}

/* Caller holds rename_lock for writing. */
static void __d_move(struct dentry *dentry, struct dentry *target, bool exchange)
	__no_thread_safety_analysis /* parents are locked in an order decided at run time */
{
	struct dentry *old_parent, *p;
	struct inode *dir = NULL;
	unsigned int n = 0;

	WARN_ON(!dentry->d_inode);
	if (WARN_ON(dentry == target))
		return;

	BUG_ON(d_ancestor(target, dentry));
	old_parent = dentry->d_parent;
	p = d_ancestor(old_parent, target);
	if (IS_ROOT(dentry)) {
		BUG_ON(p);
		spin_lock(&target->d_parent->d_lock);
	} else if (!p) {
		/* target is not a descendant of dentry->d_parent */
		spin_lock(&target->d_parent->d_lock);
		spin_lock(&old_parent->d_lock);
	} else {
		BUG_ON(p == dentry);
		spin_lock(&old_parent->d_lock);
		if (p != target)
			spin_lock(&target->d_parent->d_lock);
	}
	spin_lock(&dentry->d_lock);
	spin_lock(&target->d_lock);

	if (unlikely(d_in_lookup(target))) {
		dir = target->d_parent->d_inode;
		n = start_dir_add(dir);
		__d_lookup_done(target);
	}

	write_seqcount_begin(&dentry->d_seq);
	write_seqcount_begin(&target->d_seq);

	/* Unhash both; the rehash below resets dentry's link. */
	if (!d_unhashed(dentry))
		__d_drop(dentry);
	if (!d_unhashed(target))
		__d_drop(target);

	dentry->d_parent = target->d_parent;
	if (!exchange) {
		copy_name(dentry, target);
		target->d_hash.pprev = NULL;
		dentry->d_parent->d_lockref.count++;
		if (dentry != old_parent) /* it was not a root */
			WARN_ON(!--old_parent->d_lockref.count);
	} else {
		target->d_parent = old_parent;
		swap_names(dentry, target);
		list_move(&target->d_child, &target->d_parent->d_subdirs);
		__d_rehash(target);
	}
	list_move(&dentry->d_child, &dentry->d_parent->d_subdirs);
	__d_rehash(dentry);
	dentry->d_flags &= ~DF_ENCRYPTED_WITH_KEY;
	fsnotify_update_flags(dentry);
	if (exchange)
		fsnotify_update_flags(target);

	write_seqcount_end(&target->d_seq);
	write_seqcount_end(&dentry->d_seq);

	if (dir)
		end_dir_add(dir, n);

	if (dentry->d_parent != old_parent)
		spin_unlock(&dentry->d_parent->d_lock);
	if (dentry != old_parent)
		spin_unlock(&old_parent->d_lock);
	spin_unlock(&target->d_lock);
	spin_unlock(&dentry->d_lock);
}

extern "C" {

void d_move(struct dentry *dentry, struct dentry *target)
{
	write_seqlock(&rename_lock);
	__d_move(dentry, target, false);
	write_sequnlock(&rename_lock);
}
EXPORT_SYMBOL(d_move);

void d_exchange(struct dentry *dentry1, struct dentry *dentry2)
{
	write_seqlock(&rename_lock);
	WARN_ON(!dentry1->d_inode);
	WARN_ON(!dentry2->d_inode);
	WARN_ON(IS_ROOT(dentry1));
	WARN_ON(IS_ROOT(dentry2));
	__d_move(dentry1, dentry2, true);
	write_sequnlock(&rename_lock);
}

struct dentry *d_ancestor(struct dentry *p1, struct dentry *p2)
{
	struct dentry *p;

	for (p = p2; !IS_ROOT(p); p = p->d_parent) {
		if (p->d_parent == p1)
			return p;
	}
	return NULL;
}

bool is_subdir(struct dentry *new_dentry, struct dentry *old_dentry)
{
	bool result;
	unsigned int seq;

	if (new_dentry == old_dentry)
		return true;
	do {
		seq = read_seqbegin(&rename_lock);
		rcu_read_lock();
		result = d_ancestor(old_dentry, new_dentry) != NULL;
		rcu_read_unlock();
	} while (read_seqretry(&rename_lock, seq));
	return result;
}
EXPORT_SYMBOL(is_subdir);

int d_set_mounted(struct dentry *dentry)
{
	struct dentry *p;
	int ret = -ENOENT;

	write_seqlock(&rename_lock);
	for (p = dentry->d_parent; !IS_ROOT(p); p = p->d_parent) {
		spin_lock(&p->d_lock);
		if (unlikely(d_unhashed(p))) {
			spin_unlock(&p->d_lock);
			goto out;
		}
		spin_unlock(&p->d_lock);
	}
	spin_lock(&dentry->d_lock);
	if (!d_unlinked(dentry)) {
		ret = -EBUSY;
		if (!d_mountpoint(dentry)) {
			dentry->d_flags |= DF_MOUNTED;
			ret = 0;
		}
	}
	spin_unlock(&dentry->d_lock);
out:
	write_sequnlock(&rename_lock);
	return ret;
}

} /* extern "C" */

static struct dentry *__d_instantiate_anon(struct dentry *dentry, struct inode *inode,
					   bool disconnected)
{
	struct dentry *res;
	unsigned int add_flags;

	security_d_instantiate(dentry, inode);
	spin_lock(&inode->i_lock);
	res = NULL;
	if (!hlist_empty(&inode->i_dentry)) {
		res = hlist_entry(inode->i_dentry.first, struct dentry, d_u.d_alias);
		lockref_get(&res->d_lockref);
	}
	if (res) {
		spin_unlock(&inode->i_lock);
		dput(dentry);
		iput(inode);
		return res;
	}

	add_flags = d_flags_for_inode(inode);
	if (disconnected)
		add_flags |= DF_DISCONNECTED;

	spin_lock(&dentry->d_lock);
	__d_set_inode_and_type(dentry, inode, add_flags);
	hlist_add_head(&dentry->d_u.d_alias, &inode->i_dentry);
	if (!disconnected) {
		hlist_bl_lock(&dentry->d_sb->s_roots);
		hlist_bl_add_head(&dentry->d_hash, &dentry->d_sb->s_roots);
		hlist_bl_unlock(&dentry->d_sb->s_roots);
	}
	spin_unlock(&dentry->d_lock);
	spin_unlock(&inode->i_lock);
	return dentry;
}

static struct dentry *__d_obtain_alias(struct inode *inode, bool disconnected)
{
	struct dentry *tmp;
	struct dentry *res;

	if (!inode)
		return (struct dentry *)ERR_PTR(-ESTALE);
	if (IS_ERR(inode))
		return (struct dentry *)inode;

	res = d_find_any_alias(inode);
	if (res)
		goto out_iput;

	tmp = d_alloc_anon(inode->i_sb);
	if (!tmp) {
		res = (struct dentry *)ERR_PTR(-ENOMEM);
		goto out_iput;
	}
	return __d_instantiate_anon(tmp, inode, disconnected);

out_iput:
	iput(inode);
	return res;
}

extern "C" {

struct dentry *d_instantiate_anon(struct dentry *dentry, struct inode *inode)
{
	return __d_instantiate_anon(dentry, inode, true);
}
EXPORT_SYMBOL(d_instantiate_anon);

struct dentry *d_obtain_alias(struct inode *inode)
{
	return __d_obtain_alias(inode, true);
}
EXPORT_SYMBOL(d_obtain_alias);

struct dentry *d_obtain_root(struct inode *inode)
{
	return __d_obtain_alias(inode, false);
}
EXPORT_SYMBOL(d_obtain_root);

} /* extern "C" */

/* Moves an existing directory alias under the looked-up name; rename_lock held. */
static int __d_unalias(struct inode *inode, struct dentry *dentry, struct dentry *alias)
	__no_thread_safety_analysis
{
	struct mutex *m1 = NULL;
	struct rw_semaphore *m2 = NULL;
	int ret = -ESTALE;

	if (alias->d_parent == dentry->d_parent)
		goto out_unalias;

	if (!mutex_trylock(&dentry->d_sb->s_vfs_rename_mutex))
		goto out_err;
	m1 = &dentry->d_sb->s_vfs_rename_mutex;
	if (!inode_trylock_shared(alias->d_parent->d_inode))
		goto out_err;
	m2 = &alias->d_parent->d_inode->i_rwsem;
out_unalias:
	__d_move(alias, dentry, false);
	ret = 0;
out_err:
	if (m2)
		up_read(m2);
	if (m1)
		mutex_unlock(m1);
	return ret;
}

extern "C" struct dentry *d_splice_alias(struct inode *inode, struct dentry *dentry)
	__no_thread_safety_analysis /* __d_add releases i_lock */
{
	if (IS_ERR(inode))
		return (struct dentry *)inode;

	BUG_ON(!d_unhashed(dentry));

	if (!inode)
		goto out;

	security_d_instantiate(dentry, inode);
	spin_lock(&inode->i_lock);
	if (S_ISDIR(inode->i_mode)) {
		struct dentry *new_dentry = NULL;

		if (!hlist_empty(&inode->i_dentry)) {
			new_dentry = hlist_entry(inode->i_dentry.first, struct dentry, d_u.d_alias);
			lockref_get(&new_dentry->d_lockref);
		}
		if (unlikely(new_dentry)) {
			spin_unlock(&inode->i_lock);
			write_seqlock(&rename_lock);
			if (unlikely(d_ancestor(new_dentry, dentry))) {
				write_sequnlock(&rename_lock);
				dput(new_dentry);
				new_dentry = (struct dentry *)ERR_PTR(-ELOOP);
				if (printk_ratelimit())
					pr_warn("VFS: Lookup of '%s' in %s %s would have caused loop\n",
						    dentry->d_name.name, inode->i_sb->s_type->name,
						    inode->i_sb->s_id);
			} else if (!IS_ROOT(new_dentry)) {
				struct dentry *old_parent = dget(new_dentry->d_parent);
				int err = __d_unalias(inode, dentry, new_dentry);

				write_sequnlock(&rename_lock);
				if (err) {
					dput(new_dentry);
					new_dentry = (struct dentry *)ERR_PTR(err);
				}
				dput(old_parent);
			} else {
				__d_move(new_dentry, dentry, false);
				write_sequnlock(&rename_lock);
			}
			iput(inode);
			return new_dentry;
		}
	}
out:
	__d_add(dentry, inode);
	return NULL;
}
EXPORT_SYMBOL(d_splice_alias);

extern "C" void d_tmpfile(struct dentry *dentry, struct inode *inode)
{
	drop_nlink(inode);
	mark_inode_dirty(inode);
	BUG_ON(dentry->d_name.name != dentry->d_iname || !hlist_unhashed(&dentry->d_u.d_alias) ||
	       !d_unlinked(dentry));
	spin_lock(&dentry->d_parent->d_lock);
	spin_lock(&dentry->d_lock);
	dentry->d_name.len = (u32)sprintf((char *)dentry->d_iname, "#%llu",
					  (unsigned long long)inode->i_ino);
	spin_unlock(&dentry->d_lock);
	spin_unlock(&dentry->d_parent->d_lock);
	d_instantiate(dentry, inode);
}
EXPORT_SYMBOL(d_tmpfile);

/* ---------------------------------------------------------------------- */
/* The end of a dentry's life. */

static void d_lru_add(struct dentry *dentry)
{
	WARN_ON_ONCE(dentry->d_flags & (DF_LRU_LIST | DF_SHRINK_LIST));
	dentry->d_flags |= DF_LRU_LIST;
	this_cpu_inc(nr_dentry_unused);
	WARN_ON_ONCE(!list_lru_add(&dentry->d_sb->s_dentry_lru, &dentry->d_lru));
}

static void d_lru_del(struct dentry *dentry)
{
	WARN_ON_ONCE((dentry->d_flags & (DF_LRU_LIST | DF_SHRINK_LIST)) != DF_LRU_LIST);
	dentry->d_flags &= ~DF_LRU_LIST;
	this_cpu_dec(nr_dentry_unused);
	WARN_ON_ONCE(!list_lru_del(&dentry->d_sb->s_dentry_lru, &dentry->d_lru));
}

static void d_shrink_del(struct dentry *dentry)
{
	WARN_ON_ONCE((dentry->d_flags & (DF_LRU_LIST | DF_SHRINK_LIST)) !=
		     (DF_LRU_LIST | DF_SHRINK_LIST));
	list_del_init(&dentry->d_lru);
	dentry->d_flags &= ~(DF_SHRINK_LIST | DF_LRU_LIST);
	this_cpu_dec(nr_dentry_unused);
}

static void d_shrink_add(struct dentry *dentry, struct list_head *list)
{
	WARN_ON_ONCE(dentry->d_flags & (DF_LRU_LIST | DF_SHRINK_LIST));
	list_add(&dentry->d_lru, list);
	dentry->d_flags |= DF_SHRINK_LIST | DF_LRU_LIST;
	this_cpu_inc(nr_dentry_unused);
}

static void d_lru_isolate(struct list_lru_one *lru, struct dentry *dentry)
{
	WARN_ON_ONCE((dentry->d_flags & (DF_LRU_LIST | DF_SHRINK_LIST)) != DF_LRU_LIST);
	dentry->d_flags &= ~DF_LRU_LIST;
	this_cpu_dec(nr_dentry_unused);
	list_lru_isolate(lru, &dentry->d_lru);
}

static void d_lru_shrink_move(struct list_lru_one *lru, struct dentry *dentry,
			      struct list_head *list)
{
	WARN_ON_ONCE((dentry->d_flags & (DF_LRU_LIST | DF_SHRINK_LIST)) != DF_LRU_LIST);
	dentry->d_flags |= DF_SHRINK_LIST;
	list_lru_isolate_move(lru, &dentry->d_lru, list);
}

/* Makes a positive dentry negative; releases d_lock and i_lock, then the inode. */
static void dentry_unlink_inode(struct dentry *dentry) __no_thread_safety_analysis
{
	struct inode *inode = dentry->d_inode;

	raw_write_seqcount_begin(&dentry->d_seq);
	__d_clear_type_and_inode(dentry);
	hlist_del_init(&dentry->d_u.d_alias);
	raw_write_seqcount_end(&dentry->d_seq);
	spin_unlock(&dentry->d_lock);
	spin_unlock(&inode->i_lock);
	if (dentry->d_op && dentry->d_op->d_iput)
		dentry->d_op->d_iput(dentry, inode);
	else
		iput(inode);
}

/*
 * Kills a dentry. Held: its d_lock, its parent's (unless a root) and its
 * inode's i_lock (if positive); all are released.
 */
static void __dentry_kill(struct dentry *dentry) __no_thread_safety_analysis
{
	struct dentry *parent = NULL;
	bool can_free = true;

	if (!IS_ROOT(dentry))
		parent = dentry->d_parent;

	lockref_mark_dead(&dentry->d_lockref);

	if (dentry->d_flags & DF_OP_PRUNE)
		dentry->d_op->d_prune(dentry);

	if (dentry->d_flags & DF_LRU_LIST) {
		if (!(dentry->d_flags & DF_SHRINK_LIST))
			d_lru_del(dentry);
	}
	__d_drop(dentry);

	/* Unlist; later siblings stay reachable through the dead one's forward link. */
	dentry->d_flags |= DF_KILLED;
	if (!list_empty(&dentry->d_child)) {
		struct list_head *next = dentry->d_child.next;

		__list_del(dentry->d_child.prev, next);
		while (next != &parent->d_subdirs &&
		       (list_entry(next, struct dentry, d_child)->d_flags & DF_CURSOR))
			next = next->next;
		dentry->d_child.next = next;
	}
	if (parent)
		spin_unlock(&parent->d_lock);
	if (dentry->d_inode)
		dentry_unlink_inode(dentry);
	else
		spin_unlock(&dentry->d_lock);
	this_cpu_dec(nr_dentry);
	if (dentry->d_op && dentry->d_op->d_release)
		dentry->d_op->d_release(dentry);

	spin_lock(&dentry->d_lock);
	if (dentry->d_flags & DF_SHRINK_LIST) {
		dentry->d_flags |= DF_MAY_FREE;
		can_free = false;
	}
	spin_unlock(&dentry->d_lock);
	if (likely(can_free))
		dentry_free(dentry);
	cond_resched();
}

/* d_lock held: locks and returns the current parent (null for a root), d_lock retaken. */
static struct dentry *__lock_parent(struct dentry *dentry) __no_thread_safety_analysis
{
	struct dentry *parent;

	rcu_read_lock();
	spin_unlock(&dentry->d_lock);
again:
	parent = READ_ONCE(dentry->d_parent);
	spin_lock(&parent->d_lock);
	if (unlikely(parent != dentry->d_parent)) {
		spin_unlock(&parent->d_lock);
		goto again;
	}
	rcu_read_unlock();
	if (parent != dentry)
		spin_lock(&dentry->d_lock);
	else
		parent = NULL;
	return parent;
}

static inline struct dentry *lock_parent(struct dentry *dentry) __no_thread_safety_analysis
{
	struct dentry *parent = dentry->d_parent;

	if (IS_ROOT(dentry))
		return NULL;
	if (likely(spin_trylock(&parent->d_lock)))
		return parent;
	return __lock_parent(dentry);
}

/* The retain decision of the last reference (d_lock held, count 1). */
static inline bool retain_dentry(struct dentry *dentry)
{
	WARN_ON(d_in_lookup(dentry));
	if (unlikely(d_unhashed(dentry)))
		return false;
	if (unlikely(dentry->d_flags & DF_DISCONNECTED))
		return false;
	if (unlikely(dentry->d_flags & DF_OP_DELETE)) {
		if (dentry->d_op->d_delete(dentry))
			return false;
	}
	/* Cached with count 0. */
	dentry->d_lockref.count--;
	if (unlikely(!(dentry->d_flags & DF_LRU_LIST)))
		d_lru_add(dentry);
	else if (unlikely(!(dentry->d_flags & DF_REFERENCED)))
		dentry->d_flags |= DF_REFERENCED;
	return true;
}

/*
 * The dentry's count is 1 and its d_lock held. Kills it (returning the
 * parent whose reference must be dropped) or keeps it (null); d_lock released.
 */
static struct dentry *dentry_kill(struct dentry *dentry) __no_thread_safety_analysis
{
	struct inode *inode = dentry->d_inode;
	struct dentry *parent = NULL;

	if (inode && unlikely(!spin_trylock(&inode->i_lock)))
		goto slow_positive;

	if (!IS_ROOT(dentry)) {
		parent = dentry->d_parent;
		if (unlikely(!spin_trylock(&parent->d_lock))) {
			parent = __lock_parent(dentry);
			if (likely(inode || !dentry->d_inode))
				goto got_locks;
			/* Negative became positive meanwhile. */
			if (parent)
				spin_unlock(&parent->d_lock);
			inode = dentry->d_inode;
			goto slow_positive;
		}
	}
	__dentry_kill(dentry);
	return parent;

slow_positive:
	spin_unlock(&dentry->d_lock);
	spin_lock(&inode->i_lock);
	spin_lock(&dentry->d_lock);
	parent = lock_parent(dentry);
got_locks:
	if (unlikely(dentry->d_lockref.count != 1)) {
		dentry->d_lockref.count--;
	} else if (likely(!retain_dentry(dentry))) {
		__dentry_kill(dentry);
		return parent;
	}
	/* Kept. */
	if (inode)
		spin_unlock(&inode->i_lock);
	if (parent)
		spin_unlock(&parent->d_lock);
	spin_unlock(&dentry->d_lock);
	return NULL;
}

/* Drops a reference unless it is the last; true if done (no lock held). */
static inline bool fast_dput(struct dentry *dentry) __no_thread_safety_analysis
{
	int ret;
	unsigned int d_flags;

	if (unlikely(dentry->d_flags & DF_OP_DELETE))
		return lockref_put_or_lock(&dentry->d_lockref);

	ret = lockref_put_return(&dentry->d_lockref);
	if (unlikely(ret < 0)) {
		spin_lock(&dentry->d_lock);
		if (dentry->d_lockref.count > 1) {
			dentry->d_lockref.count--;
			spin_unlock(&dentry->d_lock);
			return true;
		}
		return false;
	}
	if (ret)
		return true;

	/* Count 0 without the lock: keep it so if it is cached and referenced. */
	smp_rmb();
	d_flags = READ_ONCE(dentry->d_flags);
	d_flags &= DF_REFERENCED | DF_LRU_LIST | DF_DISCONNECTED;
	if (d_flags == (DF_REFERENCED | DF_LRU_LIST) && !d_unhashed(dentry))
		return true;

	spin_lock(&dentry->d_lock);
	if (dentry->d_lockref.count) {
		spin_unlock(&dentry->d_lock);
		return true;
	}
	dentry->d_lockref.count = 1;
	return false;
}

extern "C" void dput(struct dentry *dentry) __no_thread_safety_analysis
{
	while (dentry) {
		cond_resched();

		rcu_read_lock();
		if (likely(fast_dput(dentry))) {
			rcu_read_unlock();
			return;
		}
		rcu_read_unlock();

		if (likely(retain_dentry(dentry))) {
			spin_unlock(&dentry->d_lock);
			return;
		}
		dentry = dentry_kill(dentry);
	}
}
EXPORT_SYMBOL(dput);

extern "C" void d_delete(struct dentry *dentry) __no_thread_safety_analysis
{
	struct inode *inode = dentry->d_inode;

	spin_lock(&inode->i_lock);
	spin_lock(&dentry->d_lock);
	if (dentry->d_lockref.count == 1) {
		/* Only the caller: it becomes negative and stays hashed. */
		dentry->d_flags &= ~DF_CANT_MOUNT;
		dentry_unlink_inode(dentry);
	} else {
		__d_drop(dentry);
		spin_unlock(&dentry->d_lock);
		spin_unlock(&inode->i_lock);
	}
}
EXPORT_SYMBOL(d_delete);

/* d_lock held: can it be killed now? Takes its inode's and parent's locks if so. */
static bool shrink_lock_dentry(struct dentry *dentry) __no_thread_safety_analysis
{
	struct inode *inode;
	struct dentry *parent;

	if (dentry->d_lockref.count)
		return false;

	inode = dentry->d_inode;
	if (inode && unlikely(!spin_trylock(&inode->i_lock))) {
		spin_unlock(&dentry->d_lock);
		spin_lock(&inode->i_lock);
		spin_lock(&dentry->d_lock);
		if (unlikely(dentry->d_lockref.count))
			goto out;
		if (unlikely(inode != dentry->d_inode))
			goto out;
	}

	parent = dentry->d_parent;
	if (IS_ROOT(dentry) || likely(spin_trylock(&parent->d_lock)))
		return true;

	spin_unlock(&dentry->d_lock);
	spin_lock(&parent->d_lock);
	if (unlikely(parent != dentry->d_parent)) {
		spin_unlock(&parent->d_lock);
		spin_lock(&dentry->d_lock);
		goto out;
	}
	spin_lock(&dentry->d_lock);
	if (likely(!dentry->d_lockref.count))
		return true;
	spin_unlock(&parent->d_lock);
out:
	if (inode)
		spin_unlock(&inode->i_lock);
	return false;
}

static void shrink_dentry_list(struct list_head *list) __no_thread_safety_analysis
{
	while (!list_empty(list)) {
		struct dentry *dentry, *parent;

		dentry = list_entry(list->prev, struct dentry, d_lru);
		spin_lock(&dentry->d_lock);
		rcu_read_lock();
		if (!shrink_lock_dentry(dentry)) {
			bool can_free = false;

			rcu_read_unlock();
			d_shrink_del(dentry);
			if (dentry->d_lockref.count < 0)
				can_free = dentry->d_flags & DF_MAY_FREE;
			spin_unlock(&dentry->d_lock);
			if (can_free)
				dentry_free(dentry);
			continue;
		}
		rcu_read_unlock();
		d_shrink_del(dentry);
		parent = dentry->d_parent;
		__dentry_kill(dentry);
		if (parent == dentry)
			continue;
		/* Kill ancestors as they become unused. */
		dentry = parent;
		while (dentry && !lockref_put_or_lock(&dentry->d_lockref))
			dentry = dentry_kill(dentry);
	}
}

static enum lru_status dentry_lru_isolate(struct list_head *item, struct list_lru_one *lru,
					  spinlock_t *lru_lock, void *arg) __no_thread_safety_analysis
{
	struct list_head *freeable = (struct list_head *)arg;
	struct dentry *dentry = container_of(item, struct dentry, d_lru);

	if (!spin_trylock(&dentry->d_lock))
		return LRU_SKIP;

	/* In use again: off the LRU; its last dput puts it back. */
	if (dentry->d_lockref.count) {
		d_lru_isolate(lru, dentry);
		spin_unlock(&dentry->d_lock);
		return LRU_REMOVED;
	}

	if (dentry->d_flags & DF_REFERENCED) {
		dentry->d_flags &= ~DF_REFERENCED;
		spin_unlock(&dentry->d_lock);
		return LRU_ROTATE;
	}

	d_lru_shrink_move(lru, dentry, freeable);
	spin_unlock(&dentry->d_lock);
	return LRU_REMOVED;
}

extern "C" long prune_dcache_sb(struct super_block *sb, struct shrink_control *sc)
{
	LIST_HEAD(dispose);
	long freed;

	freed = (long)list_lru_walk_one(&sb->s_dentry_lru, sc->nid, sc->memcg, dentry_lru_isolate,
				       &dispose, &sc->nr_to_scan);
	shrink_dentry_list(&dispose);
	return freed;
}

static enum lru_status dentry_lru_isolate_shrink(struct list_head *item, struct list_lru_one *lru,
						 spinlock_t *lru_lock, void *arg)
	__no_thread_safety_analysis
{
	struct list_head *freeable = (struct list_head *)arg;
	struct dentry *dentry = container_of(item, struct dentry, d_lru);

	if (!spin_trylock(&dentry->d_lock))
		return LRU_SKIP;
	d_lru_shrink_move(lru, dentry, freeable);
	spin_unlock(&dentry->d_lock);
	return LRU_REMOVED;
}

extern "C" void shrink_dcache_sb(struct super_block *sb)
{
	do {
		LIST_HEAD(dispose);

		list_lru_walk(&sb->s_dentry_lru, dentry_lru_isolate_shrink, &dispose, 1024);
		shrink_dentry_list(&dispose);
	} while (list_lru_count(&sb->s_dentry_lru) > 0);
}
EXPORT_SYMBOL(shrink_dcache_sb);

/*
 * Visits parent and every dentry below it with the dentry's lock held.
 * Renames are kept out for the whole walk, so parents do not change
 * under it; killed dentries are skipped when climbing back.
 */
extern "C" void d_walk(struct dentry *parent, void *data,
		       enum d_walk_ret (*enter)(void *, struct dentry *)) __no_thread_safety_analysis
{
	struct dentry *this_parent;
	struct list_head *next;
	enum d_walk_ret ret;

	write_seqlock(&rename_lock);
	this_parent = parent;
	spin_lock(&this_parent->d_lock);

	ret = enter(data, this_parent);
	switch (ret) {
	case D_WALK_CONTINUE:
	case D_WALK_NORETRY:
		break;
	case D_WALK_QUIT:
	case D_WALK_SKIP:
		goto out_unlock;
	}
repeat:
	next = this_parent->d_subdirs.next;
resume:
	while (next != &this_parent->d_subdirs) {
		struct list_head *tmp = next;
		struct dentry *dentry = list_entry(tmp, struct dentry, d_child);

		next = tmp->next;
		if (unlikely(dentry->d_flags & DF_CURSOR))
			continue;

		spin_lock(&dentry->d_lock);
		ret = enter(data, dentry);
		switch (ret) {
		case D_WALK_CONTINUE:
		case D_WALK_NORETRY:
			break;
		case D_WALK_QUIT:
			spin_unlock(&dentry->d_lock);
			goto out_unlock;
		case D_WALK_SKIP:
			spin_unlock(&dentry->d_lock);
			continue;
		}

		if (!list_empty(&dentry->d_subdirs)) {
			spin_unlock(&this_parent->d_lock);
			this_parent = dentry;
			goto repeat;
		}
		spin_unlock(&dentry->d_lock);
	}
	/* All done at this level: climb back up. */
	rcu_read_lock();
ascend:
	if (this_parent != parent) {
		struct dentry *child = this_parent;

		this_parent = child->d_parent;
		spin_unlock(&child->d_lock);
		spin_lock(&this_parent->d_lock);
		/* Go past dentries killed meanwhile. */
		do {
			next = child->d_child.next;
			if (next == &this_parent->d_subdirs)
				goto ascend;
			child = list_entry(next, struct dentry, d_child);
		} while (unlikely(child->d_flags & DF_KILLED));
		rcu_read_unlock();
		goto resume;
	}
	rcu_read_unlock();
out_unlock:
	spin_unlock(&this_parent->d_lock);
	write_sequnlock(&rename_lock);
}

struct select_data {
	struct dentry *start;
	long found;
	struct list_head dispose;
};

static enum d_walk_ret select_collect(void *_data, struct dentry *dentry)
{
	struct select_data *data = (struct select_data *)_data;
	enum d_walk_ret ret = D_WALK_CONTINUE;

	if (data->start == dentry)
		goto out;

	if (dentry->d_flags & DF_SHRINK_LIST) {
		data->found++;
	} else {
		if (dentry->d_flags & DF_LRU_LIST)
			d_lru_del(dentry);
		if (!dentry->d_lockref.count) {
			d_shrink_add(dentry, &data->dispose);
			data->found++;
		}
	}
	if (!list_empty(&data->dispose))
		ret = need_resched() ? D_WALK_QUIT : D_WALK_NORETRY;
out:
	return ret;
}

extern "C" void shrink_dcache_parent(struct dentry *parent)
{
	for (;;) {
		struct select_data data;

		INIT_LIST_HEAD(&data.dispose);
		data.start = parent;
		data.found = 0;

		d_walk(parent, &data, select_collect);

		if (!list_empty(&data.dispose)) {
			shrink_dentry_list(&data.dispose);
			continue;
		}
		cond_resched();
		if (!data.found)
			break;
	}
}
EXPORT_SYMBOL(shrink_dcache_parent);

static enum d_walk_ret umount_check(void *_data, struct dentry *dentry)
{
	/* Only leaves: a dentry with children is reported through them. */
	if (!list_empty(&dentry->d_subdirs))
		return D_WALK_CONTINUE;

	if (dentry == _data && dentry->d_lockref.count == 1)
		return D_WALK_CONTINUE;

	pr_err("BUG: Dentry %p{i=%lx,n=%pd}  still in use (%d) [unmount of %s %s]\n", dentry,
	       dentry->d_inode ? dentry->d_inode->i_ino : 0UL, dentry, dentry->d_lockref.count,
	       dentry->d_sb->s_type->name, dentry->d_sb->s_id);
	WARN_ON(1);
	return D_WALK_CONTINUE;
}

static void do_one_tree(struct dentry *dentry)
{
	shrink_dcache_parent(dentry);
	d_walk(dentry, dentry, umount_check);
	d_drop(dentry);
	dput(dentry);
}

extern "C" void shrink_dcache_for_umount(struct super_block *sb)
	__no_thread_safety_analysis /* the caller holds s_umount; the trylock only checks that */
{
	struct dentry *dentry;

	WARN(down_read_trylock(&sb->s_umount), "s_umount should've been locked");

	dentry = sb->s_root;
	sb->s_root = NULL;
	do_one_tree(dentry);

	while (!hlist_bl_empty(&sb->s_roots)) {
		dentry = dget(hlist_bl_entry(hlist_bl_first(&sb->s_roots), struct dentry, d_hash));
		do_one_tree(dentry);
	}
}

static enum d_walk_ret d_genocide_kill(void *data, struct dentry *dentry)
{
	struct dentry *root = (struct dentry *)data;

	if (dentry != root) {
		if (d_unhashed(dentry) || !dentry->d_inode)
			return D_WALK_SKIP;
		if (!(dentry->d_flags & DF_GENOCIDE)) {
			dentry->d_flags |= DF_GENOCIDE;
			dentry->d_lockref.count--;
		}
	}
	return D_WALK_CONTINUE;
}

extern "C" void d_genocide(struct dentry *parent)
{
	d_walk(parent, parent, d_genocide_kill);
}
EXPORT_SYMBOL(d_genocide);

extern "C" void d_prune_aliases(struct inode *inode) __no_thread_safety_analysis
{
	struct dentry *dentry;

restart:
	spin_lock(&inode->i_lock);
	hlist_for_each_entry(dentry, &inode->i_dentry, d_u.d_alias) {
		spin_lock(&dentry->d_lock);
		if (!dentry->d_lockref.count) {
			struct dentry *parent = lock_parent(dentry);

			if (likely(!dentry->d_lockref.count)) {
				__dentry_kill(dentry);
				dput(parent);
				goto restart;
			}
			if (parent)
				spin_unlock(&parent->d_lock);
		}
		spin_unlock(&dentry->d_lock);
	}
	spin_unlock(&inode->i_lock);
}
EXPORT_SYMBOL(d_prune_aliases);

struct check_mount {
	struct dentry *mounted;
};

static enum d_walk_ret find_submount(void *_data, struct dentry *dentry)
{
	struct check_mount *info = (struct check_mount *)_data;

	if (d_mountpoint(dentry)) {
		dget_dlock(dentry);
		info->mounted = dentry;
		return D_WALK_QUIT;
	}
	return D_WALK_CONTINUE;
}

extern "C" void d_invalidate(struct dentry *dentry)
{
	bool had_submounts = false;

	spin_lock(&dentry->d_lock);
	if (d_unhashed(dentry)) {
		spin_unlock(&dentry->d_lock);
		return;
	}
	__d_drop(dentry);
	spin_unlock(&dentry->d_lock);

	if (!dentry->d_inode)
		return;

	shrink_dcache_parent(dentry);
	for (;;) {
		struct check_mount info = { NULL };

		d_walk(dentry, &info, find_submount);
		if (!info.mounted) {
			if (had_submounts)
				shrink_dcache_parent(dentry);
			break;
		}
		had_submounts = true;
		if (d_mountpoint(info.mounted))
			__detach_mounts(info.mounted);
		dput(info.mounted);
	}
}
EXPORT_SYMBOL(d_invalidate);

/* "dentry-state": the six counters, the first two refreshed from the per-CPU sums. */
extern "C" int proc_nr_dentry(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos)
{
	dentry_stat.nr_dentry = get_nr_dentry();
	dentry_stat.nr_unused = get_nr_dentry_unused();
	return proc_doulongvec_minmax(table, write, buffer, lenp, ppos);
}

/* ---------------------------------------------------------------------- */
/* Start-up. */

static unsigned long dhash_entries;

static int __init set_dhash_entries(char *str)
{
	if (!str)
		return 0;
	dhash_entries = simple_strtoul(str, &str, 0);
	return 1;
}
__setup("dhash_entries=", set_dhash_entries);

static void __init dcache_init_early(void)
{
	dentry_hashtable = (struct hlist_bl_head *)alloc_large_system_hash(
		"Dentry cache", sizeof(struct hlist_bl_head), dhash_entries, 13,
		HASH_EARLY | HASH_ZERO, &d_hash_shift, NULL, 0, 0);
	d_hash_shift = 32 - d_hash_shift;
}

extern "C" {

struct kmem_cache *names_cachep;

void __init vfs_caches_init_early(void)
{
	int i;

	for (i = 0; i < (1 << IN_LOOKUP_SHIFT); i++)
		INIT_HLIST_BL_HEAD(&in_lookup_hashtable[i]);
	dcache_init_early();
	inode_init_early();
}

void __init vfs_caches_init(void)
{
	names_cachep = kmem_cache_create_usercopy("names_cache", PATH_MAX, 0,
						  SLAB_HWCACHE_ALIGN | SLAB_PANIC, 0, PATH_MAX, NULL);
	dentry_cache = kmem_cache_create_usercopy("dentry", sizeof(struct dentry), 8,
						  SLAB_RECLAIM_ACCOUNT | SLAB_PANIC | SLAB_MEM_SPREAD |
							  SLAB_ACCOUNT,
						  offsetof(struct dentry, d_iname), DNAME_INLINE_LEN,
						  NULL);
	inode_init();
	files_init();
	files_maxfiles_init();
	mnt_init();
	chrdev_init();
}

} /* extern "C" */
