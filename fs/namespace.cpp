// SPDX-License-Identifier: GPL-2.0
/*
 * Mounts: allocation and identity, the mount and mount-point hashes that
 * path walk steps through, reference counts with the deferred final
 * release, write access, mount points, attaching and detaching, kernel
 * mounts, mount namespaces and start-up with the rootfs.
 */
#include <norva/fsnotify.h>
#include <norva/mount.h>
#include <norva/proc_ns.h>
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/fs_struct.h>
#include <norva/namei.h>
#include <norva/nsproxy.h>
#include <norva/user_namespace.h>
#include <uapi/norva/sched.h>
#include <norva/sched.h>
#include <norva/task_work.h>
#include <norva/slab.h>
#include <norva/percpu.h>
#include <norva/idr.h>
#include <norva/memblock.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/printk.h>
#include <norva/rculist.h>
#include <norva/workqueue.h>
#include <norva/bug.h>
#include "mount.h"
#include "pnode.h"

static struct kmem_cache *mnt_cache;
static struct hlist_head *mount_hashtable;
static struct hlist_head *mountpoint_hashtable;
static unsigned int m_hash_mask, m_hash_shift;
static unsigned int mp_hash_mask, mp_hash_shift;
static unsigned long mhash_entries, mphash_entries;

static DEFINE_IDA(mnt_id_ida);
static DEFINE_IDA(mnt_group_ida);

DEFINE_SEQLOCK(mount_lock);

/*
 * The namespaces' tree lock. Every user takes it exclusively so far (the
 * only shared user, the local-mount-point query, is rare), so a mutex
 * serves.
 */
static DEFINE_MUTEX(namespace_sem);

static u64 event;
static atomic64_t mnt_ns_seq = ATOMIC64_INIT(1);
int sysctl_mount_max = 100000;

/* Pins of mounts unmounted under the current namespace_sem hold. */
static HLIST_HEAD(unmounted);

static int __init set_mhash_entries(char *str)
{
	return str && !kstrtoul(str, 0, &mhash_entries);
}
__setup("mhash_entries=", set_mhash_entries);

static int __init set_mphash_entries(char *str)
{
	return str && !kstrtoul(str, 0, &mphash_entries);
}
__setup("mphash_entries=", set_mphash_entries);

/* The hashes divide addresses by the size of the smallest objects hashed. */
#define HASH_ADDR_SHIFT 6

static struct hlist_head *m_hash(struct vfsmount *mnt, struct dentry *dentry)
{
	unsigned long tmp = ((unsigned long)mnt >> HASH_ADDR_SHIFT);
	tmp += ((unsigned long)dentry >> HASH_ADDR_SHIFT);
	tmp = tmp + (tmp >> m_hash_shift);
	return &mount_hashtable[tmp & m_hash_mask];
}

static struct hlist_head *mp_hash(struct dentry *dentry)
{
	unsigned long tmp = ((unsigned long)dentry >> HASH_ADDR_SHIFT);
	tmp = tmp + (tmp >> mp_hash_shift);
	return &mountpoint_hashtable[tmp & mp_hash_mask];
}

/* ---- Identity, allocation and counts ---- */

static int mnt_alloc_id(struct mount *mnt)
{
	int res = ida_alloc_range(&mnt_id_ida, 0, INT_MAX, GFP_KERNEL);

	if (res < 0)
		return res;
	mnt->mnt_id = res;
	return 0;
}

static void mnt_free_id(struct mount *mnt)
{
	ida_free(&mnt_id_ida, mnt->mnt_id);
}

/* A peer group's ID; namespace_sem held. */
static int mnt_alloc_group_id(struct mount *mnt)
{
	int res = ida_alloc_min(&mnt_group_ida, 1, GFP_KERNEL);

	if (res < 0)
		return res;
	mnt->mnt_group_id = res;
	return 0;
}

void mnt_release_group_id(struct mount *mnt)
{
	ida_free(&mnt_group_ida, mnt->mnt_group_id);
	mnt->mnt_group_id = 0;
}

static inline void mnt_add_count(struct mount *mnt, int n)
{
	this_cpu_ptr(mnt->mnt_pcp)->mnt_count += n;
}

/* The sum over every possible CPU; exact only under the mount_lock writer lock. */
unsigned int mnt_get_count(struct mount *mnt)
{
	unsigned int count = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		count += per_cpu_ptr(mnt->mnt_pcp, cpu)->mnt_count;
	return count;
}

unsigned int mnt_get_writers(struct mount *mnt)
{
	unsigned int count = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		count += per_cpu_ptr(mnt->mnt_pcp, cpu)->mnt_writers;
	return count;
}

static void drop_mountpoint(struct fs_pin *p)
{
	struct mount *m = container_of(p, struct mount, mnt_umount);

	dput(m->mnt_ex_mountpoint);
	pin_remove(p);
	mntput(&m->mnt);
}

static struct mount *alloc_vfsmnt(const char *name)
{
	struct mount *mnt = (struct mount *)kmem_cache_zalloc(mnt_cache, GFP_KERNEL);

	if (!mnt)
		return nullptr;
	if (mnt_alloc_id(mnt))
		goto out_free_cache;
	if (name) {
		mnt->mnt_devname = kstrdup_const(name, GFP_KERNEL);
		if (!mnt->mnt_devname)
			goto out_free_id;
	}
	mnt->mnt_pcp = alloc_percpu(struct mnt_pcp);
	if (!mnt->mnt_pcp)
		goto out_free_devname;
	this_cpu_ptr(mnt->mnt_pcp)->mnt_count = 1;

	INIT_HLIST_NODE(&mnt->mnt_hash);
	INIT_LIST_HEAD(&mnt->mnt_child);
	INIT_LIST_HEAD(&mnt->mnt_mounts);
	INIT_LIST_HEAD(&mnt->mnt_list);
	INIT_LIST_HEAD(&mnt->mnt_expire);
	INIT_LIST_HEAD(&mnt->mnt_share);
	INIT_LIST_HEAD(&mnt->mnt_slave_list);
	INIT_LIST_HEAD(&mnt->mnt_slave);
	INIT_HLIST_NODE(&mnt->mnt_mp_list);
	INIT_LIST_HEAD(&mnt->mnt_umounting);
	INIT_LIST_HEAD(&mnt->mnt_instance);
	INIT_HLIST_HEAD(&mnt->mnt_pins);
	init_fs_pin(&mnt->mnt_umount, drop_mountpoint);
	return mnt;

out_free_devname:
	kfree_const(mnt->mnt_devname);
out_free_id:
	mnt_free_id(mnt);
out_free_cache:
	kmem_cache_free(mnt_cache, mnt);
	return nullptr;
}

static void free_vfsmnt(struct mount *mnt)
{
	kfree_const(mnt->mnt_devname);
	free_percpu(mnt->mnt_pcp);
	kmem_cache_free(mnt_cache, mnt);
}

static void delayed_free_vfsmnt(struct rcu_head *head)
{
	free_vfsmnt(container_of(head, struct mount, mnt_rcu));
}

/* ---- Write access ---- */

extern "C" int __mnt_is_readonly(struct vfsmount *mnt)
{
	if (mnt->mnt_flags & MNT_READONLY)
		return 1;
	if (sb_rdonly(mnt->mnt_sb))
		return 1;
	return 0;
}
EXPORT_SYMBOL_GPL(__mnt_is_readonly);

static int mnt_is_readonly(struct vfsmount *mnt)
{
	if (READ_ONCE(mnt->mnt_sb->s_readonly_remount))
		return 1;
	smp_rmb();
	return __mnt_is_readonly(mnt);
}

extern "C" int __mnt_want_write(struct vfsmount *m)
{
	struct mount *mnt = real_mount(m);
	int ret = 0;

	preempt_disable();
	this_cpu_ptr(mnt->mnt_pcp)->mnt_writers++;
	/* Pairs with the barrier of sb_prepare_remount_readonly: one side sees the other. */
	smp_mb();
	while (READ_ONCE(mnt->mnt.mnt_flags) & MNT_WRITE_HOLD)
		cpu_relax();
	smp_rmb();
	if (mnt_is_readonly(m)) {
		this_cpu_ptr(mnt->mnt_pcp)->mnt_writers--;
		ret = -EROFS;
	}
	preempt_enable();
	return ret;
}

extern "C" int mnt_want_write(struct vfsmount *m)
{
	int ret;

	sb_start_write(m->mnt_sb);
	ret = __mnt_want_write(m);
	if (ret)
		sb_end_write(m->mnt_sb);
	return ret;
}
EXPORT_SYMBOL_GPL(mnt_want_write);

extern "C" int mnt_clone_write(struct vfsmount *mnt)
{
	if (__mnt_is_readonly(mnt))
		return -EROFS;
	preempt_disable();
	this_cpu_ptr(real_mount(mnt)->mnt_pcp)->mnt_writers++;
	preempt_enable();
	return 0;
}
EXPORT_SYMBOL_GPL(mnt_clone_write);

extern "C" int __mnt_want_write_file(struct file *file)
{
	if (!(file->f_mode & FM_WRITER))
		return __mnt_want_write(file->f_path.mnt);
	return mnt_clone_write(file->f_path.mnt);
}

extern "C" int mnt_want_write_file(struct file *file)
{
	int ret;

	sb_start_write(file_inode(file)->i_sb);
	ret = __mnt_want_write_file(file);
	if (ret)
		sb_end_write(file_inode(file)->i_sb);
	return ret;
}
EXPORT_SYMBOL_GPL(mnt_want_write_file);

extern "C" void __mnt_drop_write(struct vfsmount *mnt)
{
	preempt_disable();
	this_cpu_ptr(real_mount(mnt)->mnt_pcp)->mnt_writers--;
	preempt_enable();
}

extern "C" void mnt_drop_write(struct vfsmount *mnt)
{
	__mnt_drop_write(mnt);
	sb_end_write(mnt->mnt_sb);
}
EXPORT_SYMBOL_GPL(mnt_drop_write);

extern "C" void __mnt_drop_write_file(struct file *file)
{
	__mnt_drop_write(file->f_path.mnt);
}

extern "C" void mnt_drop_write_file(struct file *file)
{
	__mnt_drop_write_file(file);
	sb_end_write(file_inode(file)->i_sb);
}
EXPORT_SYMBOL(mnt_drop_write_file);

extern "C" int sb_prepare_remount_readonly(struct super_block *sb)
{
	struct mount *mnt;
	int err = 0;

	if (atomic_long_read(&sb->s_remove_count))
		return -EBUSY;

	lock_mount_hash();
	list_for_each_entry(mnt, &sb->s_mounts, mnt_instance) {
		if (!(mnt->mnt.mnt_flags & MNT_READONLY)) {
			mnt->mnt.mnt_flags |= MNT_WRITE_HOLD;
			smp_mb();
			if (mnt_get_writers(mnt) > 0) {
				err = -EBUSY;
				break;
			}
		}
	}
	if (!err && atomic_long_read(&sb->s_remove_count))
		err = -EBUSY;
	if (!err) {
		sb->s_readonly_remount = 1;
		smp_wmb();
	}
	list_for_each_entry(mnt, &sb->s_mounts, mnt_instance) {
		if (mnt->mnt.mnt_flags & MNT_WRITE_HOLD)
			mnt->mnt.mnt_flags &= ~MNT_WRITE_HOLD;
	}
	unlock_mount_hash();
	return err;
}

/* ---- Lookup of the mount on a place ---- */

/* The most recently attached child of mnt on dentry; mount_lock held or RCU and a sequence check. */
struct mount *__lookup_mnt(struct vfsmount *mnt, struct dentry *dentry)
{
	struct hlist_head *head = m_hash(mnt, dentry);
	struct mount *p;

	hlist_for_each_entry_rcu(p, head, mnt_hash)
		if (&p->mnt_parent->mnt == mnt && p->mnt_mountpoint == dentry)
			return p;
	return nullptr;
}

/* 1: seq changed, 0: counted, -1: counted but the caller must mntput outside RCU. */
static int __legitimize_mnt(struct vfsmount *bastard, unsigned seq)
{
	struct mount *mnt;

	if (read_seqretry(&mount_lock, seq))
		return 1;
	if (bastard == nullptr)
		return 0;
	mnt = real_mount(bastard);
	mnt_add_count(mnt, 1);
	smp_mb(); /* pairs with the barrier in mntput_no_expire */
	if (likely(!read_seqretry(&mount_lock, seq)))
		return 0;
	if (bastard->mnt_flags & MNT_SYNC_UMOUNT) {
		mnt_add_count(mnt, -1);
		return 1;
	}
	lock_mount_hash();
	if (unlikely(bastard->mnt_flags & MNT_DOOMED)) {
		mnt_add_count(mnt, -1);
		unlock_mount_hash();
		return 1;
	}
	unlock_mount_hash();
	return -1;
}

bool legitimize_mnt(struct vfsmount *bastard, unsigned seq)
{
	int res = __legitimize_mnt(bastard, seq);

	if (likely(!res))
		return true;
	if (unlikely(res < 0)) {
		rcu_read_unlock();
		mntput(bastard);
		rcu_read_lock();
	}
	return false;
}

extern "C" struct vfsmount *lookup_mnt(const struct path *path)
{
	struct mount *child_mnt;
	struct vfsmount *m;
	unsigned seq;

	rcu_read_lock();
	do {
		seq = read_seqbegin(&mount_lock);
		child_mnt = __lookup_mnt(path->mnt, path->dentry);
		m = child_mnt ? &child_mnt->mnt : nullptr;
	} while (!legitimize_mnt(m, seq));
	rcu_read_unlock();
	return m;
}

extern "C" bool path_is_mountpoint(const struct path *path)
{
	unsigned seq;
	bool res;

	if (!d_mountpoint(path->dentry))
		return false;
	rcu_read_lock();
	do {
		seq = read_seqbegin(&mount_lock);
		struct mount *m = __lookup_mnt(path->mnt, path->dentry);
		res = m && !(m->mnt.mnt_flags & MNT_SYNC_UMOUNT);
	} while (read_seqretry(&mount_lock, seq));
	rcu_read_unlock();
	return res;
}
EXPORT_SYMBOL(path_is_mountpoint);

/* ---- References ---- */

extern "C" struct vfsmount *mntget(struct vfsmount *mnt)
{
	if (mnt) {
		preempt_disable();
		mnt_add_count(real_mount(mnt), 1);
		preempt_enable();
	}
	return mnt;
}
EXPORT_SYMBOL(mntget);

static void cleanup_mnt(struct mount *mnt)
{
	WARN_ON(mnt_get_writers(mnt));
	if (unlikely(mnt->mnt_pins.first))
		mnt_pin_kill(mnt);
	if (unlikely(mnt->mnt_fsnotify_marks))
		__fsnotify_vfsmount_delete(&mnt->mnt);
	dput(mnt->mnt.mnt_root);
	deactivate_super(mnt->mnt.mnt_sb);
	mnt_free_id(mnt);
	call_rcu_sched(&mnt->mnt_rcu, delayed_free_vfsmnt);
}

static void __cleanup_mnt(struct rcu_head *head)
{
	cleanup_mnt(container_of(head, struct mount, mnt_rcu));
}

static LLIST_HEAD(delayed_mntput_list);

static void delayed_mntput(struct work_struct *unused)
{
	struct llist_node *node = llist_del_all(&delayed_mntput_list);
	struct mount *m, *t;

	llist_for_each_entry_safe(m, t, node, mnt_llist)
		cleanup_mnt(m);
}
static struct work_struct delayed_mntput_work;

/* Detach a child of a lazily unmounted tree whose parent is going. */
static void umount_mnt(struct mount *mnt);

void mntput_no_expire(struct mount *mnt)
{
	rcu_read_lock();
	if (likely(READ_ONCE(mnt->mnt_ns))) {
		/*
		 * In a namespace or long-term: the namespace's own reference is
		 * dropped only after the unmount cleared mnt_ns and a grace
		 * period passed, so this put is never the last.
		 */
		preempt_disable();
		mnt_add_count(mnt, -1);
		preempt_enable();
		rcu_read_unlock();
		return;
	}
	lock_mount_hash();
	smp_mb(); /* pairs with __legitimize_mnt */
	mnt_add_count(mnt, -1);
	if (mnt_get_count(mnt) || (mnt->mnt.mnt_flags & MNT_DOOMED)) {
		rcu_read_unlock();
		unlock_mount_hash();
		return;
	}
	mnt->mnt.mnt_flags |= MNT_DOOMED;
	rcu_read_unlock();

	list_del(&mnt->mnt_instance);
	if (unlikely(!list_empty(&mnt->mnt_mounts))) {
		struct mount *p, *tmp;
		list_for_each_entry_safe(p, tmp, &mnt->mnt_mounts, mnt_child)
			umount_mnt(p);
	}
	unlock_mount_hash();

	if (likely(!(mnt->mnt.mnt_flags & MNT_INTERNAL))) {
		struct task_struct *task = current;
		if (likely(!(task->flags & PF_KTHREAD))) {
			init_task_work(&mnt->mnt_rcu, __cleanup_mnt);
			if (!task_work_add(task, &mnt->mnt_rcu, true))
				return;
		}
		/* Kernel threads never return to user mode: the system queue releases it. */
		if (llist_add(&mnt->mnt_llist, &delayed_mntput_list))
			schedule_work(&delayed_mntput_work);
		return;
	}
	cleanup_mnt(mnt);
}

extern "C" void mntput(struct vfsmount *mnt)
{
	if (mnt) {
		struct mount *m = real_mount(mnt);
		if (unlikely(m->mnt_expiry_mark))
			m->mnt_expiry_mark = 0;
		mntput_no_expire(m);
	}
}
EXPORT_SYMBOL(mntput);

/* ---- Creation ---- */

extern "C" struct vfsmount *vfs_kern_mount(struct file_system_type *type, int flags, const char *name,
					   void *data)
{
	struct mount *mnt;
	struct dentry *root;

	if (!type)
		return (struct vfsmount *)ERR_PTR(-ENODEV);
	mnt = alloc_vfsmnt(name);
	if (!mnt)
		return (struct vfsmount *)ERR_PTR(-ENOMEM);
	if (flags & SB_KERNMOUNT)
		mnt->mnt.mnt_flags = MNT_INTERNAL;

	root = mount_fs(type, flags, name, data);
	if (IS_ERR(root)) {
		mnt_free_id(mnt);
		free_vfsmnt(mnt);
		return (struct vfsmount *)root;
	}
	mnt->mnt.mnt_root = root;
	mnt->mnt.mnt_sb = root->d_sb;
	mnt->mnt_mountpoint = mnt->mnt.mnt_root;
	mnt->mnt_parent = mnt;
	lock_mount_hash();
	list_add_tail(&mnt->mnt_instance, &root->d_sb->s_mounts);
	unlock_mount_hash();
	return &mnt->mnt;
}
EXPORT_SYMBOL_GPL(vfs_kern_mount);

extern "C" struct vfsmount *vfs_submount(const struct dentry *mountpoint, struct file_system_type *type,
					 const char *name, void *data)
{
	if (mountpoint->d_sb->s_user_ns != &init_user_ns)
		return (struct vfsmount *)ERR_PTR(-EPERM);
	return vfs_kern_mount(type, SB_SUBMOUNT, name, data);
}
EXPORT_SYMBOL_GPL(vfs_submount);

extern "C" struct vfsmount *kern_mount_data(struct file_system_type *type, void *data)
{
	struct vfsmount *mnt = vfs_kern_mount(type, SB_KERNMOUNT, type->name, data);

	if (!IS_ERR(mnt))
		real_mount(mnt)->mnt_ns = (struct mnt_namespace *)MNT_NS_INTERNAL;
	return mnt;
}
EXPORT_SYMBOL_GPL(kern_mount_data);

extern "C" void kern_unmount(struct vfsmount *mnt)
{
	if (!IS_ERR_OR_NULL(mnt)) {
		/* The memory outlives lock-free walkers: it is freed after a grace period. */
		real_mount(mnt)->mnt_ns = nullptr;
		mntput(mnt);
	}
}
EXPORT_SYMBOL(kern_unmount);

/*
 * A copy of old's super block rooted at root, with the propagation the
 * CL_* flags ask: a peer of old, a slave of it, or private.
 */
struct mount *clone_mnt(struct mount *old, struct dentry *root, int flag)
{
	struct super_block *sb = old->mnt.mnt_sb;
	struct mount *mnt = alloc_vfsmnt(old->mnt_devname);
	int err;

	if (!mnt)
		return (struct mount *)ERR_PTR(-ENOMEM);
	if (flag & (CL_SLAVE | CL_PRIVATE | CL_SHARED_TO_SLAVE))
		mnt->mnt_group_id = 0; /* not a peer of old */
	else
		mnt->mnt_group_id = old->mnt_group_id;
	if ((flag & CL_MAKE_SHARED) && !mnt->mnt_group_id) {
		err = mnt_alloc_group_id(mnt);
		if (err) {
			mnt_free_id(mnt);
			free_vfsmnt(mnt);
			return (struct mount *)ERR_PTR(err);
		}
	}
	mnt->mnt.mnt_flags = old->mnt.mnt_flags & ~(MNT_WRITE_HOLD | MNT_MARKED | MNT_INTERNAL);
	/* A copy for a less privileged owner cannot undo what the original sets. */
	if (flag & CL_UNPRIVILEGED) {
		int f = mnt->mnt.mnt_flags;

		f |= MNT_LOCK_ATIME;
		if (f & MNT_READONLY)
			f |= MNT_LOCK_READONLY;
		if (f & MNT_NODEV)
			f |= MNT_LOCK_NODEV;
		if (f & MNT_NOSUID)
			f |= MNT_LOCK_NOSUID;
		if (f & MNT_NOEXEC)
			f |= MNT_LOCK_NOEXEC;
		if (!((flag & CL_EXPIRE) && !list_empty(&old->mnt_expire)))
			f |= MNT_LOCKED;
		mnt->mnt.mnt_flags = f;
	}
	atomic_inc(&sb->s_active);
	mnt->mnt.mnt_sb = sb;
	mnt->mnt.mnt_root = dget(root);
	mnt->mnt_mountpoint = mnt->mnt.mnt_root;
	mnt->mnt_parent = mnt;
	lock_mount_hash();
	list_add_tail(&mnt->mnt_instance, &sb->s_mounts);
	unlock_mount_hash();

	if ((flag & CL_SLAVE) || ((flag & CL_SHARED_TO_SLAVE) && IS_MNT_SHARED(old))) {
		list_add(&mnt->mnt_slave, &old->mnt_slave_list);
		mnt->mnt_master = old;
		CLEAR_MNT_SHARED(mnt);
	} else if (!(flag & CL_PRIVATE)) {
		if ((flag & CL_MAKE_SHARED) || IS_MNT_SHARED(old))
			list_add(&mnt->mnt_share, &old->mnt_share);
		if (IS_MNT_SLAVE(old))
			list_add(&mnt->mnt_slave, &old->mnt_slave);
		mnt->mnt_master = old->mnt_master;
	} else {
		CLEAR_MNT_SHARED(mnt);
	}
	if (flag & CL_MAKE_SHARED)
		set_mnt_shared(mnt);

	/* An expiring mount's copy expires with it. */
	if (flag & CL_EXPIRE) {
		if (!list_empty(&old->mnt_expire))
			list_add(&mnt->mnt_expire, &old->mnt_expire);
	}
	return mnt;
}

extern "C" struct vfsmount *mnt_clone_internal(const struct path *path)
{
	struct mount *p = clone_mnt(real_mount(path->mnt), path->dentry, CL_PRIVATE);

	if (IS_ERR(p))
		return (struct vfsmount *)p;
	p->mnt.mnt_flags |= MNT_INTERNAL;
	return &p->mnt;
}

/* ---- Mount points ---- */

struct mountpoint *lookup_mountpoint(struct dentry *dentry)
{
	struct hlist_head *chain = mp_hash(dentry);
	struct mountpoint *mp;

	hlist_for_each_entry(mp, chain, m_hash) {
		if (mp->m_dentry == dentry) {
			mp->m_count++;
			return mp;
		}
	}
	return nullptr;
}

struct mountpoint *get_mountpoint(struct dentry *dentry)
{
	struct mountpoint *mp, *n = nullptr;
	int ret;

	if (d_mountpoint(dentry)) {
		/* A dead dentry may not be mounted on. */
		if (d_unlinked(dentry))
			return (struct mountpoint *)ERR_PTR(-ENOENT);
mountpoint:
		spin_lock(&mount_lock.lock);
		mp = lookup_mountpoint(dentry);
		spin_unlock(&mount_lock.lock);
		if (mp)
			goto done;
	}

	if (!n)
		n = (struct mountpoint *)kmalloc(sizeof(struct mountpoint), GFP_KERNEL);
	if (!n)
		return (struct mountpoint *)ERR_PTR(-ENOMEM);

	ret = d_set_mounted(dentry);
	if (ret == -EBUSY)
		goto mountpoint;
	mp = (struct mountpoint *)ERR_PTR(ret);
	if (ret)
		goto done;

	spin_lock(&mount_lock.lock);
	n->m_dentry = dentry;
	n->m_count = 1;
	hlist_add_head(&n->m_hash, mp_hash(dentry));
	INIT_HLIST_HEAD(&n->m_list);
	spin_unlock(&mount_lock.lock);
	mp = n;
	n = nullptr;
done:
	kfree(n);
	return mp;
}

/* Under mount_lock (its spin lock at least). */
void put_mountpoint(struct mountpoint *mp)
{
	if (!--mp->m_count) {
		struct dentry *dentry = mp->m_dentry;
		BUG_ON(!hlist_empty(&mp->m_list));
		spin_lock(&dentry->d_lock);
		dentry->d_flags &= ~DF_MOUNTED;
		spin_unlock(&dentry->d_lock);
		hlist_del(&mp->m_hash);
		kfree(mp);
	}
}

/* Held across calls: from lock_mount to unlock_mount, or around a tree change. */
void namespace_lock(void) __no_thread_safety_analysis
{
	mutex_lock(&namespace_sem);
}

void namespace_unlock(void) __no_thread_safety_analysis
{
	struct hlist_head head;

	hlist_move_list(&unmounted, &head);
	mutex_unlock(&namespace_sem);
	if (likely(hlist_empty(&head)))
		return;
	/*
	 * Lock-free walkers may still hold these mounts; their memory is
	 * freed only after a grace period (delayed_free_vfsmnt), and
	 * legitimize_mnt refuses a mount marked for synchronous unmount.
	 */
	group_pin_kill(&head);
}

/* Returns with the mount point's inode lock and namespace_sem held, for unlock_mount. */
struct mountpoint *lock_mount(struct path *path) __no_thread_safety_analysis
{
	struct vfsmount *mnt;
	struct dentry *dentry = path->dentry;
retry:
	inode_lock(dentry->d_inode);
	if (unlikely(cant_mount(dentry))) {
		inode_unlock(dentry->d_inode);
		return (struct mountpoint *)ERR_PTR(-ENOENT);
	}
	namespace_lock();
	mnt = lookup_mnt(path);
	if (likely(!mnt)) {
		struct mountpoint *mp = get_mountpoint(dentry);
		if (IS_ERR(mp)) {
			namespace_unlock();
			inode_unlock(dentry->d_inode);
			return mp;
		}
		return mp;
	}
	namespace_unlock();
	inode_unlock(path->dentry->d_inode);
	path_put(path);
	path->mnt = mnt;
	dentry = path->dentry = dget(mnt->mnt_root);
	goto retry;
}

void unlock_mount(struct mountpoint *where) __no_thread_safety_analysis
{
	struct dentry *dentry = where->m_dentry;

	spin_lock(&mount_lock.lock);
	put_mountpoint(where);
	spin_unlock(&mount_lock.lock);
	namespace_unlock();
	inode_unlock(dentry->d_inode);
}

/* ---- Attaching and detaching ---- */

void touch_mnt_namespace(struct mnt_namespace *ns)
{
	if (ns) {
		ns->event = ++event;
		wake_up_interruptible(&ns->poll);
	}
}

static void __touch_mnt_namespace(struct mnt_namespace *ns)
{
	if (ns && ns->event != event) {
		ns->event = event;
		wake_up_interruptible(&ns->poll);
	}
}

/* A new event for the namespaces the next touch reaches (namespace_sem held). */
void mnt_ns_event_bump(void)
{
	event++;
}

/* Under mount_lock: back to detached, the mount point put. */
static void unhash_mnt(struct mount *mnt)
{
	mnt->mnt_parent = mnt;
	mnt->mnt_mountpoint = mnt->mnt.mnt_root;
	list_del_init(&mnt->mnt_child);
	hlist_del_init_rcu(&mnt->mnt_hash);
	hlist_del_init(&mnt->mnt_mp_list);
	put_mountpoint(mnt->mnt_mp);
	mnt->mnt_mp = nullptr;
}

/* Under mount_lock: detached, the old place returned in old_path (counted). */
void detach_mnt(struct mount *mnt, struct path *old_path)
{
	old_path->dentry = mnt->mnt_mountpoint;
	old_path->mnt = &mnt->mnt_parent->mnt;
	unhash_mnt(mnt);
}

static void umount_mnt(struct mount *mnt)
{
	/* The old mount point's dentry is dropped by the unmount pin. */
	mnt->mnt_ex_mountpoint = mnt->mnt_mountpoint;
	unhash_mnt(mnt);
}

void mnt_set_mountpoint(struct mount *mnt, struct mountpoint *mp, struct mount *child_mnt)
{
	mp->m_count++;
	mnt_add_count(mnt, 1); /* the child holds a reference on its parent */
	child_mnt->mnt_mountpoint = dget(mp->m_dentry);
	child_mnt->mnt_parent = mnt;
	child_mnt->mnt_mp = mp;
	hlist_add_head(&child_mnt->mnt_mp_list, &mp->m_list);
}

static void __attach_mnt(struct mount *mnt, struct mount *parent)
{
	hlist_add_head_rcu(&mnt->mnt_hash, m_hash(&parent->mnt, mnt->mnt_mountpoint));
	list_add_tail(&mnt->mnt_child, &parent->mnt_mounts);
}

/* Under mount_lock: attach mnt on mp in parent, visible to lookup. */
void attach_mnt(struct mount *mnt, struct mount *parent, struct mountpoint *mp)
{
	mnt_set_mountpoint(parent, mp, mnt);
	__attach_mnt(mnt, parent);
}

/* Under mount_lock: move mnt from its place onto mp in parent (a topper sliding down). */
void mnt_change_mountpoint(struct mount *parent, struct mountpoint *mp, struct mount *mnt)
{
	struct mountpoint *old_mp = mnt->mnt_mp;
	struct dentry *old_mountpoint = mnt->mnt_mountpoint;
	struct mount *old_parent = mnt->mnt_parent;

	list_del_init(&mnt->mnt_child);
	hlist_del_init(&mnt->mnt_mp_list);
	hlist_del_init_rcu(&mnt->mnt_hash);

	attach_mnt(mnt, parent, mp);

	put_mountpoint(old_mp);
	/* Freed only after the grace period the mount_lock writers keep. */
	dput(old_mountpoint);
	mnt_add_count(old_parent, -1);
}

/* Under the mount_lock writer lock: mnt and its mnt_list chain join the parent's namespace. */
void commit_tree(struct mount *mnt)
{
	struct mount *parent = mnt->mnt_parent;
	struct mount *m;
	LIST_HEAD(head);
	struct mnt_namespace *n = parent->mnt_ns;

	BUG_ON(parent == mnt);

	list_add_tail(&head, &mnt->mnt_list);
	list_for_each_entry(m, &head, mnt_list)
		m->mnt_ns = n;
	list_splice(&head, n->list.prev);

	n->mounts += n->pending_mounts;
	n->pending_mounts = 0;

	__attach_mnt(mnt, parent);
	touch_mnt_namespace(n);
}

/* The next mount of the tree below root, in pre-order. */
struct mount *next_mnt(struct mount *p, struct mount *root)
{
	struct list_head *next = p->mnt_mounts.next;

	if (next == &p->mnt_mounts) {
		while (1) {
			if (p == root)
				return nullptr;
			next = p->mnt_child.next;
			if (next != &p->mnt_parent->mnt_mounts)
				break;
			p = p->mnt_parent;
		}
	}
	return list_entry(next, struct mount, mnt_child);
}

/* The last mount of the tree below p, so that next_mnt skips p's subtree. */
static struct mount *skip_mnt_tree(struct mount *p)
{
	struct list_head *prev = p->mnt_mounts.prev;

	while (prev != &p->mnt_mounts) {
		p = list_entry(prev, struct mount, mnt_child);
		prev = p->mnt_mounts.prev;
	}
	return p;
}

static void cleanup_group_ids(struct mount *mnt, struct mount *end)
{
	struct mount *p;

	for (p = mnt; p != end; p = next_mnt(p, mnt)) {
		if (p->mnt_group_id && !IS_MNT_SHARED(p))
			mnt_release_group_id(p);
	}
}

/* Group IDs for every mount of the tree that has none (namespace_sem held). */
int invent_group_ids(struct mount *mnt, bool recurse)
{
	struct mount *p;

	for (p = mnt; p; p = recurse ? next_mnt(p, mnt) : nullptr) {
		if (!p->mnt_group_id && !IS_MNT_SHARED(p)) {
			int err = mnt_alloc_group_id(p);
			if (err) {
				cleanup_group_ids(mnt, p);
				return err;
			}
		}
	}
	return 0;
}

/*
 * Reserve room in ns for the mounts of the tree at mnt: -ENOSPC when it
 * would pass the mount limit.
 */
int count_mounts(struct mnt_namespace *ns, struct mount *mnt)
{
	unsigned int max = READ_ONCE(sysctl_mount_max);
	unsigned int mounts = 0, old, pending, sum;
	struct mount *p;

	for (p = mnt; p; p = next_mnt(p, mnt))
		mounts++;

	old = ns->mounts;
	pending = ns->pending_mounts;
	sum = old + pending;
	if ((old > sum) || (pending > sum) || (max < sum) || (mounts > (max - sum)))
		return -ENOSPC;

	ns->pending_mounts = pending + mounts;
	return 0;
}

/*
 * Attach the tree at source_mnt on dest_mp in dest_mnt, with a copy on
 * every mount that receives propagation from a shared dest_mnt. A move
 * when parent_path is given: the source leaves its old place, returned
 * there. namespace_sem and the mount point's inode lock held.
 */
int attach_recursive_mnt(struct mount *source_mnt, struct mount *dest_mnt, struct mountpoint *dest_mp,
			 struct path *parent_path)
{
	HLIST_HEAD(tree_list);
	struct mnt_namespace *ns = dest_mnt->mnt_ns;
	struct mountpoint *smp;
	struct mount *child, *p;
	struct hlist_node *n;
	int err;

	/* Copies slide under mounts already on their place, at the source root's record. */
	smp = get_mountpoint(source_mnt->mnt.mnt_root);
	if (IS_ERR(smp))
		return PTR_ERR(smp);

	if (!parent_path) {
		err = count_mounts(ns, source_mnt);
		if (err)
			goto out;
	}

	if (IS_MNT_SHARED(dest_mnt)) {
		err = invent_group_ids(source_mnt, true);
		if (err)
			goto out;
		err = propagate_mnt(dest_mnt, dest_mp, source_mnt, &tree_list);
		lock_mount_hash();
		if (err)
			goto out_cleanup_ids;
		for (p = source_mnt; p; p = next_mnt(p, source_mnt))
			set_mnt_shared(p);
	} else {
		lock_mount_hash();
	}
	if (parent_path) {
		detach_mnt(source_mnt, parent_path);
		attach_mnt(source_mnt, dest_mnt, dest_mp);
		touch_mnt_namespace(source_mnt->mnt_ns);
	} else {
		mnt_set_mountpoint(dest_mnt, dest_mp, source_mnt);
		commit_tree(source_mnt);
	}

	hlist_for_each_entry_safe(child, n, &tree_list, mnt_hash) {
		struct mount *q;

		hlist_del_init(&child->mnt_hash);
		q = __lookup_mnt(&child->mnt_parent->mnt, child->mnt_mountpoint);
		if (q)
			mnt_change_mountpoint(child, smp, q);
		commit_tree(child);
	}
	put_mountpoint(smp);
	unlock_mount_hash();
	return 0;

out_cleanup_ids:
	while (!hlist_empty(&tree_list)) {
		child = hlist_entry(tree_list.first, struct mount, mnt_hash);
		child->mnt_parent->mnt_ns->pending_mounts = 0;
		umount_tree(child, UMOUNT_SYNC);
	}
	unlock_mount_hash();
	cleanup_group_ids(source_mnt, nullptr);
out:
	ns->pending_mounts = 0;

	spin_lock(&mount_lock.lock);
	put_mountpoint(smp);
	spin_unlock(&mount_lock.lock);
	return err;
}

/*
 * Attach the tree at mnt on mp in p (namespace_sem and the mount point's
 * inode lock held, as lock_mount leaves them).
 */
int graft_tree(struct mount *mnt, struct mount *p, struct mountpoint *mp)
{
	if (mnt->mnt.mnt_sb->s_flags & SB_NOUSER)
		return -EINVAL;
	if (d_is_dir(mp->m_dentry) != d_is_dir(mnt->mnt.mnt_root))
		return -ENOTDIR;
	return attach_recursive_mnt(mnt, p, mp, nullptr);
}

/*
 * Unmount the tree at mnt (namespace_sem and the mount_lock writer lock
 * held): every mount of it, and with UMOUNT_PROPAGATE every copy the
 * unmount takes along, leaves its namespace. The namespace's reference on
 * each is dropped through its unmount pin after namespace_unlock.
 */
void umount_tree(struct mount *mnt, enum umount_tree_flags how)
{
	LIST_HEAD(tmp_list);
	struct mount *p;

	if (how & UMOUNT_PROPAGATE)
		propagate_mount_unlock(mnt);

	for (p = mnt; p; p = next_mnt(p, mnt)) {
		p->mnt.mnt_flags |= MNT_UMOUNT;
		list_move(&p->mnt_list, &tmp_list);
	}
	list_for_each_entry(p, &tmp_list, mnt_list)
		list_del_init(&p->mnt_child);

	if (how & UMOUNT_PROPAGATE)
		propagate_umount(&tmp_list);

	while (!list_empty(&tmp_list)) {
		struct mnt_namespace *ns;
		bool disconnect;

		p = list_first_entry(&tmp_list, struct mount, mnt_list);
		list_del_init(&p->mnt_expire);
		list_del_init(&p->mnt_list);
		ns = p->mnt_ns;
		if (ns) {
			ns->mounts--;
			__touch_mnt_namespace(ns);
		}
		p->mnt_ns = nullptr;
		if (how & UMOUNT_SYNC)
			p->mnt.mnt_flags |= MNT_SYNC_UMOUNT;

		disconnect = !(!(how & UMOUNT_SYNC) && mnt_has_parent(p) &&
			       (p->mnt_parent->mnt.mnt_flags & MNT_UMOUNT) &&
			       ((how & UMOUNT_CONNECTED) || IS_MNT_LOCKED(p)));

		pin_insert_group(&p->mnt_umount, &p->mnt_parent->mnt, disconnect ? &unmounted : nullptr);
		if (mnt_has_parent(p)) {
			mnt_add_count(p->mnt_parent, -1);
			if (!disconnect)
				list_add_tail(&p->mnt_child, &p->mnt_parent->mnt_mounts);
			else
				umount_mnt(p);
		}
		change_mnt_propagation(p, MS_PRIVATE_TYPE);
	}
}

/* Attach a new mount (namespace_sem taken here); the caller drops it on failure. */
int do_add_mount(struct mount *newmnt, struct path *path, int mnt_flags)
{
	struct mountpoint *mp;
	struct mount *parent;
	int err;

	mnt_flags &= ~MNT_INTERNAL_FLAGS;

	mp = lock_mount(path);
	if (IS_ERR(mp))
		return PTR_ERR(mp);

	parent = real_mount(path->mnt);
	err = -EINVAL;
	if (unlikely(!check_mnt(parent))) {
		/* An automount may go into any namespace. */
		if (!(mnt_flags & MNT_SHRINKABLE))
			goto unlock;
		if (!parent->mnt_ns)
			goto unlock;
	}

	/* The same file system on the same place. */
	err = -EBUSY;
	if (path->mnt->mnt_sb == newmnt->mnt.mnt_sb && path->mnt->mnt_root == path->dentry)
		goto unlock;

	err = -EINVAL;
	if (d_is_symlink(newmnt->mnt.mnt_root))
		goto unlock;

	newmnt->mnt.mnt_flags = mnt_flags;
	err = graft_tree(newmnt, parent, mp);

unlock:
	unlock_mount(mp);
	return err;
}

/* ---- Automounts ---- */

/*
 * Attach an automount's new mount m on path. m comes with two references:
 * the tree keeps one, the other is dropped here.
 */
int finish_automount(struct vfsmount *m, struct path *path)
{
	struct mount *mnt = real_mount(m);
	int err;

	BUG_ON(mnt_get_count(mnt) < 2);

	/* A mount of the very place it would cover loops. */
	if (m->mnt_sb == path->mnt->mnt_sb && m->mnt_root == path->dentry) {
		err = -ELOOP;
		goto fail;
	}

	err = do_add_mount(mnt, path, path->mnt->mnt_flags | MNT_SHRINKABLE);
	if (!err)
		return 0;
fail:
	/* Taken off any expiry list it was put on. */
	if (!list_empty(&mnt->mnt_expire)) {
		namespace_lock();
		list_del_init(&mnt->mnt_expire);
		namespace_unlock();
	}
	mntput(m);
	mntput(m);
	return err;
}

extern "C" void mnt_set_expiry(struct vfsmount *mnt, struct list_head *expiry_list)
{
	namespace_lock();
	list_add_tail(&real_mount(mnt)->mnt_expire, expiry_list);
	namespace_unlock();
}

/*
 * Copy the tree of mnt below dentry, keeping its shape (namespace_sem
 * held). The copies are in no namespace yet and chained on the root
 * copy's mnt_list.
 */
struct mount *copy_tree(struct mount *mnt, struct dentry *dentry, int flag)
{
	struct mount *res, *p, *q, *r, *parent;

	if (!(flag & CL_COPY_UNBINDABLE) && IS_MNT_UNBINDABLE(mnt))
		return (struct mount *)ERR_PTR(-EINVAL);

	res = q = clone_mnt(mnt, dentry, flag);
	if (IS_ERR(q))
		return q;
	q->mnt_mountpoint = mnt->mnt_mountpoint;

	p = mnt;
	list_for_each_entry(r, &mnt->mnt_mounts, mnt_child) {
		struct mount *s;

		if (!is_subdir(r->mnt_mountpoint, dentry))
			continue;
		for (s = r; s; s = next_mnt(s, r)) {
			if (!(flag & CL_COPY_UNBINDABLE) && IS_MNT_UNBINDABLE(s)) {
				if (s->mnt.mnt_flags & MNT_LOCKED) {
					/* Skipping it would reveal what it covers. */
					q = (struct mount *)ERR_PTR(-EPERM);
					goto out;
				}
				s = skip_mnt_tree(s);
				continue;
			}
			/* Climb the copy as far as the original climbs. */
			while (p != s->mnt_parent) {
				p = p->mnt_parent;
				q = q->mnt_parent;
			}
			p = s;
			parent = q;
			q = clone_mnt(p, p->mnt.mnt_root, flag);
			if (IS_ERR(q))
				goto out;
			lock_mount_hash();
			list_add_tail(&q->mnt_list, &res->mnt_list);
			attach_mnt(q, parent, p->mnt_mp);
			unlock_mount_hash();
		}
	}
	return res;
out:
	if (res) {
		lock_mount_hash();
		umount_tree(res, UMOUNT_SYNC);
		unlock_mount_hash();
	}
	return q;
}

/* ---- Queries ---- */

bool is_path_reachable(struct mount *mnt, struct dentry *dentry, const struct path *root)
{
	while (&mnt->mnt != root->mnt && mnt_has_parent(mnt)) {
		dentry = mnt->mnt_mountpoint;
		mnt = mnt->mnt_parent;
	}
	return &mnt->mnt == root->mnt && is_subdir(dentry, root->dentry);
}

extern "C" bool path_is_under(const struct path *path1, const struct path *path2)
{
	bool res;

	spin_lock(&mount_lock.lock);
	res = is_path_reachable(real_mount(path1->mnt), path1->dentry, path2);
	spin_unlock(&mount_lock.lock);
	return res;
}
EXPORT_SYMBOL(path_is_under);

extern "C" bool current_chrooted(void)
{
	struct path ns_root;
	struct path fs_root;
	bool chrooted;

	ns_root.mnt = &current->nsproxy->mnt_ns->root->mnt;
	ns_root.dentry = ns_root.mnt->mnt_root;
	path_get(&ns_root);
	while (d_mountpoint(ns_root.dentry) && follow_down_one(&ns_root))
		;
	get_fs_root(current->fs, &fs_root);
	chrooted = !path_equal(&fs_root, &ns_root);
	path_put(&fs_root);
	path_put(&ns_root);
	return chrooted;
}

extern "C" int may_umount_tree(struct vfsmount *m)
{
	struct mount *mnt = real_mount(m);
	int actual_refs = 0;
	int minimum_refs = 0;
	struct mount *p;

	BUG_ON(!m);
	lock_mount_hash();
	for (p = mnt; p; p = next_mnt(p, mnt)) {
		actual_refs += mnt_get_count(p);
		minimum_refs += 2;
	}
	unlock_mount_hash();
	return actual_refs <= minimum_refs;
}
EXPORT_SYMBOL(may_umount_tree);

/* ---- Namespaces ---- */

static void free_mnt_ns(struct mnt_namespace *ns)
{
	proc_free_inum(ns->ns.inum);
	put_user_ns(ns->user_ns);
	kfree(ns);
}

static struct mnt_namespace *alloc_mnt_ns(struct user_namespace *user_ns)
{
	struct mnt_namespace *new_ns = (struct mnt_namespace *)kzalloc(sizeof(*new_ns), GFP_KERNEL);

	if (!new_ns)
		return (struct mnt_namespace *)ERR_PTR(-ENOMEM);
	int ret = proc_alloc_inum(&new_ns->ns.inum);
	if (ret) {
		kfree(new_ns);
		return (struct mnt_namespace *)ERR_PTR(ret);
	}
	new_ns->ns.ops = &mntns_operations;
	new_ns->seq = atomic64_add_return(1, &mnt_ns_seq);
	atomic_set(&new_ns->count, 1);
	INIT_LIST_HEAD(&new_ns->list);
	init_waitqueue_head(&new_ns->poll);
	new_ns->user_ns = get_user_ns(user_ns);
	return new_ns;
}

struct mnt_namespace *create_mnt_ns(struct vfsmount *m)
{
	struct mnt_namespace *new_ns = alloc_mnt_ns(&init_user_ns);

	if (!IS_ERR(new_ns)) {
		struct mount *mnt = real_mount(m);
		mnt->mnt_ns = new_ns;
		new_ns->root = mnt;
		new_ns->mounts++;
		list_add(&mnt->mnt_list, &new_ns->list);
	} else {
		mntput(m);
	}
	return new_ns;
}

extern "C" struct mnt_namespace *copy_mnt_ns(unsigned long flags, struct mnt_namespace *ns,
					     struct user_namespace *user_ns, struct fs_struct *new_fs)
{
	struct vfsmount *rootmnt = nullptr, *pwdmnt = nullptr;
	struct mnt_namespace *new_ns;
	struct mount *p, *q, *old, *new_root;
	int copy_flags;

	BUG_ON(!ns);
	if (likely(!(flags & CLONE_NEWNS))) {
		atomic_inc(&ns->count);
		return ns;
	}

	old = ns->root;
	new_ns = alloc_mnt_ns(user_ns);
	if (IS_ERR(new_ns))
		return new_ns;

	namespace_lock();
	copy_flags = CL_COPY_UNBINDABLE | CL_EXPIRE;
	if (user_ns != ns->user_ns)
		copy_flags |= CL_SHARED_TO_SLAVE | CL_UNPRIVILEGED;
	new_root = copy_tree(old, old->mnt.mnt_root, copy_flags);
	if (IS_ERR(new_root)) {
		namespace_unlock();
		free_mnt_ns(new_ns);
		return (struct mnt_namespace *)new_root;
	}
	new_ns->root = new_root;
	list_add_tail(&new_ns->list, &new_root->mnt_list);

	/*
	 * Walk both trees in step: the copies join the namespace, and the
	 * caller's root and working directory move to the copies of theirs.
	 */
	p = old;
	q = new_root;
	while (p) {
		q->mnt_ns = new_ns;
		new_ns->mounts++;
		if (new_fs) {
			nv::guard<spinlock_t> g(&new_fs->lock);
			if (&p->mnt == new_fs->root.mnt) {
				new_fs->root.mnt = mntget(&q->mnt);
				rootmnt = &p->mnt;
			}
			if (&p->mnt == new_fs->pwd.mnt) {
				new_fs->pwd.mnt = mntget(&q->mnt);
				pwdmnt = &p->mnt;
			}
		}
		p = next_mnt(p, old);
		q = next_mnt(q, new_root);
		if (!q)
			break;
		/* Mounts that were not copied are skipped. */
		while (p->mnt.mnt_root != q->mnt.mnt_root)
			p = next_mnt(p, old);
	}
	namespace_unlock();

	if (rootmnt)
		mntput(rootmnt);
	if (pwdmnt)
		mntput(pwdmnt);
	return new_ns;
}

extern "C" void put_mnt_ns(struct mnt_namespace *ns)
{
	if (!atomic_dec_and_test(&ns->count))
		return;
	namespace_lock();
	if (ns->root) {
		lock_mount_hash();
		umount_tree(ns->root, (enum umount_tree_flags)0);
		unlock_mount_hash();
	}
	namespace_unlock();
	free_mnt_ns(ns);
}

/* ---- Start-up ---- */

static void __init init_mount_tree(void)
{
	struct vfsmount *mnt;
	struct mnt_namespace *ns;
	struct path root;
	struct file_system_type *type;

	type = get_fs_type("rootfs");
	if (!type)
		panic("Can't find rootfs type");
	mnt = vfs_kern_mount(type, 0, "rootfs", nullptr);
	put_filesystem(type);
	if (IS_ERR(mnt))
		panic("Can't create rootfs");

	ns = create_mnt_ns(mnt);
	if (IS_ERR(ns))
		panic("Can't allocate initial namespace");

	init_task.nsproxy->mnt_ns = ns;
	atomic_inc(&ns->count);

	root.mnt = mnt;
	root.dentry = mnt->mnt_root;
	mnt->mnt_flags |= MNT_LOCKED;

	set_fs_pwd(current->fs, &root);
	set_fs_root(current->fs, &root);
}

extern "C" void __init mnt_init(void)
{
	mnt_cache = kmem_cache_create("mnt_cache", sizeof(struct mount), 0,
				      SLAB_HWCACHE_ALIGN | SLAB_PANIC, nullptr);

	mount_hashtable = (struct hlist_head *)alloc_large_system_hash(
		"Mount-cache", sizeof(struct hlist_head), mhash_entries, 19, HASH_ZERO, &m_hash_shift,
		&m_hash_mask, 0, 0);
	mountpoint_hashtable = (struct hlist_head *)alloc_large_system_hash(
		"Mountpoint-cache", sizeof(struct hlist_head), mphash_entries, 19, HASH_ZERO,
		&mp_hash_shift, &mp_hash_mask, 0, 0);
	if (!mount_hashtable || !mountpoint_hashtable)
		panic("Failed to allocate mount hash table\n");

	INIT_WORK(&delayed_mntput_work, delayed_mntput);
	init_rootfs();
	init_mount_tree();
}

/*
 * The dentry is being removed: every mount on it goes. A mount already
 * being unmounted is only detached; any other is unmounted, staying
 * connected where its children are.
 */
extern "C" void __detach_mounts(struct dentry *dentry)
{
	struct mountpoint *mp;
	struct mount *mnt;

	namespace_lock();
	lock_mount_hash();
	mp = lookup_mountpoint(dentry);
	if (!mp)
		goto out_unlock;

	event++;
	while (!hlist_empty(&mp->m_list)) {
		mnt = hlist_entry(mp->m_list.first, struct mount, mnt_mp_list);
		if (mnt->mnt.mnt_flags & MNT_UMOUNT) {
			hlist_add_head(&mnt->mnt_umount.s_list, &unmounted);
			umount_mnt(mnt);
		} else {
			umount_tree(mnt, UMOUNT_CONNECTED);
		}
	}
	put_mountpoint(mp);
out_unlock:
	unlock_mount_hash();
	namespace_unlock();
}

/* ---- Private copies of trees for other subsystems ---- */

/* A private copy of the tree at path, in no namespace; drop with drop_collected_mounts. */
extern "C" struct vfsmount *collect_mounts(const struct path *path)
{
	struct mount *tree;

	namespace_lock();
	if (!check_mnt(real_mount(path->mnt)))
		tree = (struct mount *)ERR_PTR(-EINVAL);
	else
		tree = copy_tree(real_mount(path->mnt), path->dentry, CL_COPY_ALL | CL_PRIVATE);
	namespace_unlock();
	if (IS_ERR(tree))
		return (struct vfsmount *)tree;
	return &tree->mnt;
}

extern "C" void drop_collected_mounts(struct vfsmount *mnt)
{
	namespace_lock();
	lock_mount_hash();
	umount_tree(real_mount(mnt), (enum umount_tree_flags)0);
	unlock_mount_hash();
	namespace_unlock();
}

/* A private clone of the mount at path, for a file system stacked on it. */
extern "C" struct vfsmount *clone_private_mount(const struct path *path)
{
	struct mount *old_mnt = real_mount(path->mnt);
	struct mount *new_mnt;
	struct mount *child;
	bool locked = false;

	namespace_lock();
	if (IS_MNT_UNBINDABLE(old_mnt) || !check_mnt(old_mnt)) {
		namespace_unlock();
		return (struct vfsmount *)ERR_PTR(-EINVAL);
	}
	list_for_each_entry(child, &old_mnt->mnt_mounts, mnt_child) {
		if (is_subdir(child->mnt_mountpoint, path->dentry) && IS_MNT_LOCKED(child)) {
			locked = true;
			break;
		}
	}
	if (locked) {
		namespace_unlock();
		return (struct vfsmount *)ERR_PTR(-EINVAL);
	}
	new_mnt = clone_mnt(old_mnt, path->dentry, CL_PRIVATE);
	namespace_unlock();
	if (IS_ERR(new_mnt))
		return (struct vfsmount *)new_mnt;
	return &new_mnt->mnt;
}

/*
 * The dentry at name below mnt's root, with an active reference on its
 * super block and s_umount held for writing. mnt is consumed: it roots a
 * temporary namespace that is dropped after the lookup.
 */
extern "C" struct dentry *mount_subtree(struct vfsmount *m, const char *name)
	__no_thread_safety_analysis /* returns with s_umount held */
{
	struct mnt_namespace *ns;
	struct super_block *s;
	struct path path;
	int err;

	ns = create_mnt_ns(m);
	if (IS_ERR(ns))
		return (struct dentry *)ns;

	err = vfs_path_lookup(m->mnt_root, m, name, LK_FOLLOW | LK_AUTOMOUNT, &path);

	put_mnt_ns(ns);

	if (err)
		return (struct dentry *)ERR_PTR(err);

	/* Trade the mount reference for an active reference on the super block. */
	s = path.mnt->mnt_sb;
	atomic_inc(&s->s_active);
	mntput(path.mnt);
	down_write(&s->s_umount);
	return path.dentry;
}
