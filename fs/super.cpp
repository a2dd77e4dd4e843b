// SPDX-License-Identifier: GPL-2.0
/*
 * Super blocks: creation or reuse through sget_userns and the mount
 * helpers, the passive (s_count) and active (s_active) references,
 * shutdown and the kill helpers, freezing, remounting, iteration,
 * anonymous device numbers and the per-super-block cache shrinker.
 *
 * sb_lock guards super_blocks, every type's fs_supers, s_count and the
 * s_instances links; it is never held while sleeping and may be taken
 * under s_umount, never the reverse.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/backing-dev.h>
#include <norva/fs.h>
#include <norva/fs_pin.h>
#include <norva/fsnotify.h>
#include <norva/idr.h>
#include <norva/mount.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/user_namespace.h>
#include <norva/workqueue.h>
#include "internal.h"

LIST_HEAD(super_blocks);
DEFINE_SPINLOCK(sb_lock);

static const struct super_operations default_op = {};

/* The pressure percentage the shrinker applies to the VFS caches. */
int sysctl_vfs_cache_pressure = 100;

static unsigned long vfs_pressure_ratio(unsigned long val)
{
	return (val / 100) * (unsigned long)sysctl_vfs_cache_pressure +
	       ((val % 100) * (unsigned long)sysctl_vfs_cache_pressure) / 100;
}

/* ---------------------------------------------------------------------- */
/* The cache shrinker. */

static unsigned long super_cache_scan(struct shrinker *shrink, struct shrink_control *sc)
	__no_thread_safety_analysis /* trylock_super takes s_umount */
{
	struct super_block *sb = container_of(shrink, struct super_block, s_shrink);
	long fs_objects = 0;
	long total_objects;
	long freed = 0;
	long dentries;
	long inodes;

	/* Reclaim that may not enter file systems must not recurse into them. */
	if (!(sc->gfp_mask & __GFP_FS))
		return SHRINKER_SCAN_STOP;
	if (!trylock_super(sb))
		return SHRINKER_SCAN_STOP;

	if (sb->s_op->nr_cached_objects)
		fs_objects = sb->s_op->nr_cached_objects(sb, sc);

	inodes = (long)list_lru_count_one(&sb->s_inode_lru, sc->nid, sc->memcg);
	dentries = (long)list_lru_count_one(&sb->s_dentry_lru, sc->nid, sc->memcg);
	total_objects = dentries + inodes + fs_objects + 1;

	/* Proportional shares; dentries first, since they pin inodes. */
	unsigned long n = sc->nr_to_scan;

	dentries = (long)((n / total_objects) * dentries + ((n % total_objects) * dentries) / total_objects);
	inodes = (long)((n / total_objects) * inodes + ((n % total_objects) * inodes) / total_objects);
	fs_objects = (long)((n / total_objects) * fs_objects +
			    ((n % total_objects) * fs_objects) / total_objects);

	sc->nr_to_scan = (unsigned long)dentries + 1;
	freed = prune_dcache_sb(sb, sc);
	sc->nr_to_scan = (unsigned long)inodes + 1;
	freed += prune_icache_sb(sb, sc);

	if (fs_objects) {
		sc->nr_to_scan = (unsigned long)fs_objects + 1;
		freed += sb->s_op->free_cached_objects(sb, sc);
	}

	up_read(&sb->s_umount);
	return (unsigned long)freed;
}

static unsigned long super_cache_count(struct shrinker *shrink, struct shrink_control *sc)
{
	struct super_block *sb = container_of(shrink, struct super_block, s_shrink);
	unsigned long total_objects = 0;

	/* Only born super blocks are complete enough to count. */
	if (!(sb->s_flags & SB_BORN))
		return 0;
	smp_rmb();

	if (sb->s_op && sb->s_op->nr_cached_objects)
		total_objects = (unsigned long)sb->s_op->nr_cached_objects(sb, sc);

	total_objects += list_lru_count_one(&sb->s_dentry_lru, sc->nid, sc->memcg);
	total_objects += list_lru_count_one(&sb->s_inode_lru, sc->nid, sc->memcg);

	if (!total_objects)
		return SHRINKER_COUNT_EMPTY;

	return vfs_pressure_ratio(total_objects);
}

/* ---------------------------------------------------------------------- */
/* Allocation and freeing. */

static void destroy_super_work(struct work_struct *work)
{
	struct super_block *s = container_of(work, struct super_block, destroy_work);

	for (int i = 0; i < SB_FREEZE_LEVELS; i++)
		percpu_free_rwsem(&s->s_writers.rw_sem[i]);
	kfree(s);
}

static void destroy_super_rcu(struct rcu_head *head)
{
	struct super_block *s = container_of(head, struct super_block, rcu);

	INIT_WORK(&s->destroy_work, destroy_super_work);
	schedule_work(&s->destroy_work);
}

/* Frees a super block nobody else has seen; s_umount is held. */
static void destroy_unused_super(struct super_block *s) __no_thread_safety_analysis
{
	if (!s)
		return;
	up_write(&s->s_umount);
	list_lru_destroy(&s->s_dentry_lru);
	list_lru_destroy(&s->s_inode_lru);
	security_sb_free(s);
	put_user_ns(s->s_user_ns);
	kfree(s->s_subtype);
	free_prealloced_shrinker(&s->s_shrink);
	destroy_super_work(&s->destroy_work);
}

static struct super_block *alloc_super(struct file_system_type *type, int flags,
				       struct user_namespace *user_ns) __no_thread_safety_analysis
{
	struct super_block *s = (struct super_block *)kzalloc(sizeof(struct super_block), GFP_USER);

	if (!s)
		return NULL;

	INIT_LIST_HEAD(&s->s_mounts);
	s->s_user_ns = get_user_ns(user_ns);
	init_rwsem(&s->s_umount);
	/* Held until the creator has finished filling it in. */
	down_write(&s->s_umount);

	if (security_sb_alloc(s))
		goto fail;

	for (int i = 0; i < SB_FREEZE_LEVELS; i++) {
		if (percpu_init_rwsem(&s->s_writers.rw_sem[i]))
			goto fail;
	}
	init_waitqueue_head(&s->s_writers.wait_unfrozen);
	s->s_bdi = &noop_backing_dev_info;
	s->s_flags = (unsigned long)flags & ~(unsigned long)SB_SUBMOUNT;
	if (s->s_user_ns != &init_user_ns)
		s->s_iflags |= SB_I_NODEV;
	INIT_HLIST_NODE(&s->s_instances);
	INIT_HLIST_BL_HEAD(&s->s_roots);
	mutex_init(&s->s_sync_lock);
	INIT_LIST_HEAD(&s->s_inodes);
	spin_lock_init(&s->s_inode_list_lock);
	INIT_LIST_HEAD(&s->s_inodes_wb);
	spin_lock_init(&s->s_inode_wblist_lock);

	s->s_count = 1;
	atomic_set(&s->s_active, 1);
	mutex_init(&s->s_vfs_rename_mutex);
	s->s_maxbytes = MAX_NON_LFS;
	s->s_op = &default_op;
	s->s_time_gran = 1000000000;
	s->cleancache_poolid = -1;

	s->s_shrink.seeks = DEFAULT_SEEKS;
	s->s_shrink.scan_objects = super_cache_scan;
	s->s_shrink.count_objects = super_cache_count;
	s->s_shrink.batch = 1024;
	s->s_shrink.flags = SHRINKER_PER_NODE | SHRINKER_PER_MEMCG;
	if (prealloc_shrinker(&s->s_shrink))
		goto fail;
	if (list_lru_init_memcg(&s->s_dentry_lru, &s->s_shrink))
		goto fail;
	if (list_lru_init_memcg(&s->s_inode_lru, &s->s_shrink))
		goto fail;
	return s;

fail:
	destroy_unused_super(s);
	return NULL;
}

/* Drops a passive reference under sb_lock; the last frees the structure after a grace period. */
static void __put_super_locked(struct super_block *s) __requires(&sb_lock)
{
	if (!--s->s_count) {
		list_del_init(&s->s_list);
		WARN_ON(!list_empty(&s->s_mounts));
		security_sb_free(s);
		put_user_ns(s->s_user_ns);
		kfree(s->s_subtype);
		call_rcu_sched(&s->rcu, destroy_super_rcu);
	}
}

extern "C" {

void put_super(struct super_block *s)
{
	spin_lock(&sb_lock);
	__put_super_locked(s);
	spin_unlock(&sb_lock);
}

void deactivate_locked_super(struct super_block *s) __no_thread_safety_analysis
{
	struct file_system_type *fs = s->s_type;

	if (atomic_dec_and_test(&s->s_active)) {
		unregister_shrinker(&s->s_shrink);
		fs->kill_sb(s);
		/*
		 * kill_sb has shut the file system down; the LRUs are empty
		 * unless inodes leaked, in which case the structure is kept.
		 */
		list_lru_destroy(&s->s_dentry_lru);
		list_lru_destroy(&s->s_inode_lru);
		put_filesystem(fs);
		put_super(s);
	} else {
		up_write(&s->s_umount);
	}
}
EXPORT_SYMBOL(deactivate_locked_super);

void deactivate_super(struct super_block *s) __no_thread_safety_analysis
{
	if (!atomic_add_unless(&s->s_active, -1, 1)) {
		down_write(&s->s_umount);
		deactivate_locked_super(s);
	}
}
EXPORT_SYMBOL(deactivate_super);

} /* extern "C" */

/*
 * sb_lock held, released on return. 1 with the super block write-locked
 * and an active reference taken; 0 when it was dying.
 */
static int grab_super(struct super_block *s) __no_thread_safety_analysis
{
	s->s_count++;
	spin_unlock(&sb_lock);
	down_write(&s->s_umount);
	if ((s->s_flags & SB_BORN) && atomic_inc_not_zero(&s->s_active)) {
		put_super(s);
		return 1;
	}
	up_write(&s->s_umount);
	put_super(s);
	return 0;
}

extern "C" {

bool trylock_super(struct super_block *sb) __no_thread_safety_analysis
{
	if (down_read_trylock(&sb->s_umount)) {
		if (!hlist_unhashed(&sb->s_instances) && sb->s_root && (sb->s_flags & SB_BORN))
			return true;
		up_read(&sb->s_umount);
	}
	return false;
}

/*
 * Shuts a file system down: its dentries, its inodes, and the file
 * system's own state. Inodes still in use here have leaked a reference;
 * their super block is then never freed (it stays passively referenced),
 * since freeing it would leave them pointing at freed memory.
 */
void generic_shutdown_super(struct super_block *sb) __no_thread_safety_analysis
{
	const struct super_operations *sop = sb->s_op;

	if (sb->s_root) {
		shrink_dcache_for_umount(sb);
		/* No writeback exists yet: nothing to sync. */
		sb->s_flags &= ~SB_ACTIVE;
		fsnotify_unmount_inodes(sb);
		evict_inodes(sb);

		if (sop->put_super)
			sop->put_super(sb);

		if (!list_empty(&sb->s_inodes)) {
			printk("VFS: Busy inodes after unmount of %s. Self-destruct in 5 seconds.  Have a nice day...\n",
			       sb->s_id);
			spin_lock(&sb_lock);
			sb->s_count++;
			spin_unlock(&sb_lock);
		}
	}
	spin_lock(&sb_lock);
	hlist_del_init(&sb->s_instances);
	spin_unlock(&sb_lock);
	up_write(&sb->s_umount);
}
EXPORT_SYMBOL(generic_shutdown_super);

struct super_block *sget_userns(struct file_system_type *type,
				int (*test)(struct super_block *, void *),
				int (*set)(struct super_block *, void *), int flags,
				struct user_namespace *user_ns, void *data)
	__no_thread_safety_analysis /* returns the super block write-locked */
{
	struct super_block *s = NULL;
	struct super_block *old;
	int err;

	if (!(flags & (SB_KERNMOUNT | SB_SUBMOUNT)) && !(type->fs_flags & FS_USERNS_MOUNT) &&
	    !capable(CAP_SYS_ADMIN))
		return (struct super_block *)ERR_PTR(-EPERM);
retry:
	spin_lock(&sb_lock);
	if (test) {
		hlist_for_each_entry(old, &type->fs_supers, s_instances) {
			if (!test(old, data))
				continue;
			if (user_ns != old->s_user_ns) {
				spin_unlock(&sb_lock);
				destroy_unused_super(s);
				return (struct super_block *)ERR_PTR(-EBUSY);
			}
			if (!grab_super(old))
				goto retry;
			destroy_unused_super(s);
			return old;
		}
	}
	if (!s) {
		spin_unlock(&sb_lock);
		s = alloc_super(type, flags & ~SB_SUBMOUNT, user_ns);
		if (!s)
			return (struct super_block *)ERR_PTR(-ENOMEM);
		goto retry;
	}

	err = set(s, data);
	if (err) {
		spin_unlock(&sb_lock);
		destroy_unused_super(s);
		return (struct super_block *)ERR_PTR(err);
	}
	s->s_type = type;
	strscpy(s->s_id, type->name, sizeof(s->s_id));
	list_add_tail(&s->s_list, &super_blocks);
	hlist_add_head(&s->s_instances, &type->fs_supers);
	spin_unlock(&sb_lock);
	get_filesystem(type);
	register_shrinker_prepared(&s->s_shrink);
	return s;
}
EXPORT_SYMBOL(sget_userns);

struct super_block *sget(struct file_system_type *type, int (*test)(struct super_block *, void *),
			 int (*set)(struct super_block *, void *), int flags, void *data)
{
	struct user_namespace *user_ns = current_user_ns();

	/* A submount belongs to the initial namespace, as its parent mount does. */
	if (flags & SB_SUBMOUNT)
		user_ns = &init_user_ns;

	if (!(flags & (SB_KERNMOUNT | SB_SUBMOUNT)) && !ns_capable(user_ns, CAP_SYS_ADMIN))
		return (struct super_block *)ERR_PTR(-EPERM);
	return sget_userns(type, test, set, flags, user_ns, data);
}
EXPORT_SYMBOL(sget);

void drop_super(struct super_block *sb) __no_thread_safety_analysis
{
	up_read(&sb->s_umount);
	put_super(sb);
}
EXPORT_SYMBOL(drop_super);

void drop_super_exclusive(struct super_block *sb) __no_thread_safety_analysis
{
	up_write(&sb->s_umount);
	put_super(sb);
}
EXPORT_SYMBOL(drop_super_exclusive);

/*
 * Calls f on every live super block (of type, when given) under its read
 * lock. The previous one's passive reference is dropped only after sb_lock
 * is retaken, so the current one's list link stays valid.
 */
static void __iterate_supers_of(struct file_system_type *type,
				void (*f)(struct super_block *, void *), void *arg)
{
	struct super_block *p = NULL;
	struct list_head *pos;

	spin_lock(&sb_lock);
	for (pos = super_blocks.next; pos != &super_blocks; pos = pos->next) {
		struct super_block *sb = list_entry(pos, struct super_block, s_list);

		if (hlist_unhashed(&sb->s_instances))
			continue;
		if (type && sb->s_type != type)
			continue;
		sb->s_count++;
		spin_unlock(&sb_lock);

		down_read(&sb->s_umount);
		if (sb->s_root && (sb->s_flags & SB_BORN))
			f(sb, arg);
		up_read(&sb->s_umount);

		spin_lock(&sb_lock);
		if (p)
			__put_super_locked(p);
		p = sb;
	}
	if (p)
		__put_super_locked(p);
	spin_unlock(&sb_lock);
}

void iterate_supers(void (*f)(struct super_block *, void *), void *arg)
{
	__iterate_supers_of(NULL, f, arg);
}

void iterate_supers_type(struct file_system_type *type, void (*f)(struct super_block *, void *),
			 void *arg)
{
	__iterate_supers_of(type, f, arg);
}
EXPORT_SYMBOL(iterate_supers_type);

struct super_block *user_get_super(dev_t dev) __no_thread_safety_analysis
{
	struct list_head *pos;

	spin_lock(&sb_lock);
rescan:
	for (pos = super_blocks.next; pos != &super_blocks; pos = pos->next) {
		struct super_block *sb = list_entry(pos, struct super_block, s_list);

		if (hlist_unhashed(&sb->s_instances))
			continue;
		if (sb->s_dev == dev) {
			sb->s_count++;
			spin_unlock(&sb_lock);
			down_read(&sb->s_umount);
			if (sb->s_root && (sb->s_flags & SB_BORN))
				return sb;
			up_read(&sb->s_umount);
			spin_lock(&sb_lock);
			__put_super_locked(sb);
			goto rescan;
		}
	}
	spin_unlock(&sb_lock);
	return NULL;
}

/* Remounting: the flags a remount may change, after the file system agreed. */
int do_remount_sb(struct super_block *sb, int sb_flags, void *data, int force)
	__no_thread_safety_analysis
{
	int retval;
	int remount_ro;

	if (sb->s_writers.frozen != SB_UNFROZEN)
		return -EBUSY;

	remount_ro = (sb_flags & SB_RDONLY) && !sb_rdonly(sb);
	if (remount_ro) {
		if (!hlist_empty(&sb->s_pins)) {
			up_write(&sb->s_umount);
			group_pin_kill(&sb->s_pins);
			down_write(&sb->s_umount);
			if (!sb->s_root)
				return 0;
			if (sb->s_writers.frozen != SB_UNFROZEN)
				return -EBUSY;
			remount_ro = (sb_flags & SB_RDONLY) && !sb_rdonly(sb);
		}
	}
	shrink_dcache_sb(sb);

	if (remount_ro) {
		if (force) {
			sb->s_readonly_remount = 1;
			smp_wmb();
		} else {
			retval = sb_prepare_remount_readonly(sb);
			if (retval)
				return retval;
		}
	}

	if (sb->s_op->remount_fs) {
		retval = sb->s_op->remount_fs(sb, &sb_flags, (char *)data);
		if (retval) {
			if (!force)
				goto cancel_readonly;
			WARN(1, "forced remount of a %s fs returned %i\n", sb->s_type->name, retval);
		}
	}
	WRITE_ONCE(sb->s_flags, (sb->s_flags & ~MS_RMT_MASK) | ((unsigned long)sb_flags & MS_RMT_MASK));
	smp_wmb();
	sb->s_readonly_remount = 0;
	return 0;

cancel_readonly:
	sb->s_readonly_remount = 0;
	return retval;
}

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* Anonymous device numbers and the mount helpers. */

static DEFINE_IDA(unnamed_dev_ida);

#define MINORBITS 20
#define MINORMASK ((1U << MINORBITS) - 1)

extern "C" {

int get_anon_bdev(dev_t *p)
{
	int dev;

	/* Minor 0 stays unused: it would look like no device at all. */
	dev = ida_alloc_range(&unnamed_dev_ida, 1, (1 << MINORBITS) - 1, GFP_ATOMIC);
	if (dev == -ENOSPC)
		dev = -EMFILE;
	if (dev < 0)
		return dev;
	*p = (dev_t)dev; /* major 0 */
	return 0;
}
EXPORT_SYMBOL(get_anon_bdev);

void free_anon_bdev(dev_t dev)
{
	ida_free(&unnamed_dev_ida, dev & MINORMASK);
}
EXPORT_SYMBOL(free_anon_bdev);

int set_anon_super(struct super_block *s, void *data)
{
	return get_anon_bdev(&s->s_dev);
}
EXPORT_SYMBOL(set_anon_super);

void kill_anon_super(struct super_block *sb)
{
	dev_t dev = sb->s_dev;

	generic_shutdown_super(sb);
	free_anon_bdev(dev);
}
EXPORT_SYMBOL(kill_anon_super);

void kill_litter_super(struct super_block *sb)
{
	if (sb->s_root)
		d_genocide(sb->s_root);
	kill_anon_super(sb);
}
EXPORT_SYMBOL(kill_litter_super);

int ns_test_super(struct super_block *sb, void *data)
{
	return sb->s_fs_info == data;
}

int ns_set_super(struct super_block *sb, void *data)
{
	sb->s_fs_info = data;
	return set_anon_super(sb, NULL);
}

struct dentry *mount_ns(struct file_system_type *fs_type, int flags, void *data, void *ns,
			struct user_namespace *user_ns,
			int (*fill_super)(struct super_block *, void *, int))
	__no_thread_safety_analysis
{
	struct super_block *sb;

	if (!(flags & SB_KERNMOUNT) && !ns_capable(user_ns, CAP_SYS_ADMIN))
		return (struct dentry *)ERR_PTR(-EPERM);

	sb = sget_userns(fs_type, ns_test_super, ns_set_super, flags, user_ns, ns);
	if (IS_ERR(sb))
		return (struct dentry *)sb;

	if (!sb->s_root) {
		int err = fill_super(sb, data, flags & SB_SILENT ? 1 : 0);

		if (err) {
			deactivate_locked_super(sb);
			return (struct dentry *)ERR_PTR(err);
		}
		sb->s_flags |= SB_ACTIVE;
	}
	return dget(sb->s_root);
}
EXPORT_SYMBOL(mount_ns);

struct dentry *mount_nodev(struct file_system_type *fs_type, int flags, void *data,
			   int (*fill_super)(struct super_block *, void *, int))
	__no_thread_safety_analysis
{
	int error;
	struct super_block *s = sget(fs_type, NULL, set_anon_super, flags, NULL);

	if (IS_ERR(s))
		return (struct dentry *)s;

	error = fill_super(s, data, flags & SB_SILENT ? 1 : 0);
	if (error) {
		deactivate_locked_super(s);
		return (struct dentry *)ERR_PTR(error);
	}
	s->s_flags |= SB_ACTIVE;
	return dget(s->s_root);
}
EXPORT_SYMBOL(mount_nodev);

static int compare_single(struct super_block *s, void *p)
{
	return 1;
}

struct dentry *mount_single(struct file_system_type *fs_type, int flags, void *data,
			    int (*fill_super)(struct super_block *, void *, int))
	__no_thread_safety_analysis
{
	struct super_block *s;
	int error;

	s = sget(fs_type, compare_single, set_anon_super, flags, NULL);
	if (IS_ERR(s))
		return (struct dentry *)s;
	if (!s->s_root) {
		error = fill_super(s, data, flags & SB_SILENT ? 1 : 0);
		if (error) {
			deactivate_locked_super(s);
			return (struct dentry *)ERR_PTR(error);
		}
		s->s_flags |= SB_ACTIVE;
	} else {
		/* An existing instance takes the new flags; its root is returned either way. */
		do_remount_sb(s, flags, data, 0);
	}
	return dget(s->s_root);
}
EXPORT_SYMBOL(mount_single);

struct dentry *mount_fs(struct file_system_type *type, int flags, const char *name, void *data)
	__no_thread_safety_analysis
{
	struct dentry *root;
	struct super_block *sb;

	root = type->mount(type, flags, name, data);
	if (IS_ERR(root))
		return root;
	sb = root->d_sb;
	BUG_ON(!sb);
	smp_wmb();
	sb->s_flags |= SB_BORN;

	WARN(sb->s_maxbytes < 0, "%s set sb->s_maxbytes to negative value (%lld)\n", type->name,
	     (long long)sb->s_maxbytes);

	up_write(&sb->s_umount);
	return root;
}

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* Freezing. */

extern "C" {

int __sb_start_write(struct super_block *sb, int level, bool wait) __no_thread_safety_analysis
{
	if (wait) {
		percpu_down_read(&sb->s_writers.rw_sem[level - 1]);
		return 1;
	}
	return percpu_down_read_trylock(&sb->s_writers.rw_sem[level - 1]);
}
EXPORT_SYMBOL(__sb_start_write);

void __sb_end_write(struct super_block *sb, int level) __no_thread_safety_analysis
{
	percpu_up_read(&sb->s_writers.rw_sem[level - 1]);
}
EXPORT_SYMBOL(__sb_end_write);

} /* extern "C" */

static void sb_wait_write(struct super_block *sb, int level) __no_thread_safety_analysis
{
	percpu_down_write(&sb->s_writers.rw_sem[level - 1]);
}

static void sb_freeze_unlock(struct super_block *sb, int level) __no_thread_safety_analysis
{
	for (level--; level >= 0; level--)
		percpu_up_write(&sb->s_writers.rw_sem[level]);
}

extern "C" {

int freeze_super(struct super_block *sb) __no_thread_safety_analysis
{
	int ret;

	atomic_inc(&sb->s_active);
	down_write(&sb->s_umount);
	if (sb->s_writers.frozen != SB_UNFROZEN) {
		deactivate_locked_super(sb);
		return -EBUSY;
	}

	if (!(sb->s_flags & SB_BORN)) {
		/* Nothing to freeze; the reference taken above is not kept either. */
		deactivate_locked_super(sb);
		return 0;
	}

	if (sb_rdonly(sb)) {
		/* Nothing writes to it: frozen at once; the reference stays until thaw. */
		sb->s_writers.frozen = SB_FREEZE_COMPLETE;
		up_write(&sb->s_umount);
		return 0;
	}

	sb->s_writers.frozen = SB_FREEZE_WRITE;
	up_write(&sb->s_umount);
	sb_wait_write(sb, SB_FREEZE_WRITE);
	down_write(&sb->s_umount);

	sb->s_writers.frozen = SB_FREEZE_PAGEFAULT;
	sb_wait_write(sb, SB_FREEZE_PAGEFAULT);

	/* No writeback exists yet: there is nothing dirty to sync. */
	sb->s_writers.frozen = SB_FREEZE_FS;
	sb_wait_write(sb, SB_FREEZE_FS);

	if (sb->s_op->freeze_fs) {
		ret = sb->s_op->freeze_fs(sb);
		if (ret) {
			pr_err("VFS:Filesystem freeze failed\n");
			sb->s_writers.frozen = SB_UNFROZEN;
			sb_freeze_unlock(sb, SB_FREEZE_FS + 1);
			wake_up(&sb->s_writers.wait_unfrozen);
			deactivate_locked_super(sb);
			return ret;
		}
	}
	sb->s_writers.frozen = SB_FREEZE_COMPLETE;
	up_write(&sb->s_umount);
	return 0;
}
EXPORT_SYMBOL(freeze_super);

} /* extern "C" */

static int thaw_super_locked(struct super_block *sb) __no_thread_safety_analysis
{
	int error;

	if (sb->s_writers.frozen != SB_FREEZE_COMPLETE) {
		up_write(&sb->s_umount);
		return -EINVAL;
	}

	if (sb_rdonly(sb)) {
		sb->s_writers.frozen = SB_UNFROZEN;
		goto out;
	}

	if (sb->s_op->unfreeze_fs) {
		error = sb->s_op->unfreeze_fs(sb);
		if (error) {
			pr_err("VFS:Filesystem thaw failed\n");
			up_write(&sb->s_umount);
			return error;
		}
	}

	sb->s_writers.frozen = SB_UNFROZEN;
	sb_freeze_unlock(sb, SB_FREEZE_FS + 1);
out:
	wake_up(&sb->s_writers.wait_unfrozen);
	deactivate_locked_super(sb);
	return 0;
}

extern "C" int thaw_super(struct super_block *sb) __no_thread_safety_analysis
{
	down_write(&sb->s_umount);
	return thaw_super_locked(sb);
}
EXPORT_SYMBOL(thaw_super);
