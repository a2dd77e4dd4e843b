// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for the file-system objects under the path code: dentries,
 * inodes, super blocks, file-system types, pins, open files and the
 * descriptor calls, reader-writer semaphores, and the process services
 * (capabilities, task work) that the code under test calls. Each does the
 * real thing simply, for one task on one CPU: the dentry cache is a list
 * of children per parent, a dentry is freed at its last put once
 * unhashed, an inode at its last iput. Everything allocated stays
 * reachable from all_dentries/all_inodes until freed.
 */
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/file.h>
#include <norva/fdtable.h>
#include <norva/fs_pin.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/cred.h>
#include <norva/capability.h>
#include <norva/user_namespace.h>
#include <norva/task_work.h>
#include <norva/memblock.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/errno.h>
#include <norva/bug.h>
#include <norva/open.h>
#include <norva/ramfs.h>
#include <norva/libfs.h>
#include <norva/gfp.h>
#include <asm/page.h>
#include "../../../fs/mount.h"
#include "path_kside.h"

DEFINE_SEQLOCK(rename_lock);
struct kmem_cache *names_cachep;

/* ---- Reader-writer semaphores: one task, so never contended ---- */

extern "C" void __init_rwsem(struct rw_semaphore *sem, const char *name, struct lock_class_key *key)
{
	atomic_long_set(&sem->count, 0);
}
extern "C" void down_read(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	BUG_ON(atomic_long_read(&sem->count) < 0);
	atomic_long_inc(&sem->count);
}
extern "C" void up_read(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	atomic_long_dec(&sem->count);
}
extern "C" void down_write(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	BUG_ON(atomic_long_read(&sem->count) != 0);
	atomic_long_set(&sem->count, -1);
}
extern "C" void up_write(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	atomic_long_set(&sem->count, 0);
}

/* ---- Inodes ---- */

static LIST_HEAD(all_inodes);
const struct inode_operations empty_iops = {};
static unsigned int last_ino;

extern "C" unsigned int get_next_ino(void)
{
	return ++last_ino;
}

extern "C" struct timespec64 current_time(struct inode *inode)
{
	struct timespec64 t = { 1000, 0 };
	return t;
}

extern "C" struct inode *new_inode_pseudo(struct super_block *sb)
{
	struct inode *inode = (struct inode *)kzalloc(sizeof(*inode), GFP_KERNEL);

	if (!inode)
		return nullptr;
	inode->i_sb = sb;
	inode->i_op = &empty_iops;
	inode->i_mapping = &inode->i_data;
	inode->i_data.host = inode;
	atomic_set(&inode->i_count, 1);
	inode->__i_nlink = 1;
	inode->i_uid = current_fsuid();
	inode->i_gid = current_fsgid();
	spin_lock_init(&inode->i_lock);
	init_rwsem(&inode->i_rwsem);
	INIT_LIST_HEAD(&inode->i_sb_list);
	list_add(&inode->i_lru, &all_inodes);
	return inode;
}

extern "C" struct inode *new_inode(struct super_block *sb)
{
	return new_inode_pseudo(sb);
}

extern "C" void ihold(struct inode *inode)
{
	atomic_inc(&inode->i_count);
}

extern "C" void iput(struct inode *inode)
{
	if (inode && atomic_dec_and_test(&inode->i_count)) {
		list_del(&inode->i_lru);
		kfree(inode);
	}
}

extern "C" void inc_nlink(struct inode *inode) { inode->__i_nlink++; }
extern "C" void drop_nlink(struct inode *inode) { inode->__i_nlink--; }
extern "C" void clear_nlink(struct inode *inode) { inode->__i_nlink = 0; }
extern "C" void set_nlink(struct inode *inode, unsigned int nlink) { inode->__i_nlink = nlink; }
extern "C" void __mark_inode_dirty(struct inode *inode, int flags) { inode->i_state |= flags; }
extern "C" void touch_atime(const struct path *path) {}

extern "C" bool inode_owner_or_capable(const struct inode *inode)
{
	return uid_eq(current_fsuid(), inode->i_uid) || capable_wrt_inode_uidgid(inode, CAP_FOWNER);
}

extern "C" loff_t generic_file_llseek_size(struct file *file, loff_t offset, int whence, loff_t maxsize,
					   loff_t eof)
{
	if (whence == SEEK_CUR)
		offset += file->f_pos;
	else if (whence == SEEK_END)
		offset += eof;
	if (offset < 0 || offset > maxsize)
		return -EINVAL;
	file->f_pos = offset;
	return offset;
}

/* ---- Dentries ---- */

static unsigned int type_of(struct inode *inode)
{
	if (!inode)
		return DF_MISS_TYPE;
	if (S_ISDIR(inode->i_mode))
		return inode->i_op && inode->i_op->lookup ? DF_DIRECTORY_TYPE : DF_AUTODIR_TYPE;
	if (S_ISLNK(inode->i_mode))
		return DF_SYMLINK_TYPE;
	if (S_ISREG(inode->i_mode))
		return DF_REGULAR_TYPE;
	return DF_SPECIAL_TYPE;
}

static struct dentry *alloc_dentry(struct super_block *sb, struct dentry *parent, const struct qstr *name)
{
	struct dentry *d = (struct dentry *)kzalloc(sizeof(*d), GFP_KERNEL);
	char *dname;

	if (!d)
		return nullptr;
	dname = (char *)kmalloc(name->len + 1, GFP_KERNEL);
	if (!dname) {
		kfree(d);
		return nullptr;
	}
	memcpy(dname, name->name, name->len);
	dname[name->len] = 0;
	d->d_name.name = (const unsigned char *)dname;
	d->d_name.len = name->len;
	d->d_name.hash = name->hash;
	d->d_lockref.count = 1;
	spin_lock_init(&d->d_lock);
	d->d_sb = sb;
	d->d_parent = d;
	INIT_LIST_HEAD(&d->d_subdirs);
	INIT_LIST_HEAD(&d->d_child);
	if (parent) {
		d->d_parent = dget(parent);
		list_add(&d->d_child, &parent->d_subdirs);
	}
	if (sb && sb->s_d_op)
		d_set_d_op(d, sb->s_d_op);
	return d;
}

extern "C" void d_set_d_op(struct dentry *dentry, const struct dentry_operations *op)
{
	dentry->d_op = op;
	dentry->d_flags &= ~DF_OP_FLAGS;
	if (!op)
		return;
	if (op->d_hash)
		dentry->d_flags |= DF_OP_HASH;
	if (op->d_revalidate)
		dentry->d_flags |= DF_OP_REVALIDATE;
	if (op->d_weak_revalidate)
		dentry->d_flags |= DF_OP_WEAK_REVALIDATE;
	if (op->d_delete)
		dentry->d_flags |= DF_OP_DELETE;
}

static void set_hashed(struct dentry *d, bool hashed)
{
	/* Hashed: a non-null back-link, as the real hash list keeps it. */
	d->d_hash.pprev = hashed ? (struct hlist_bl_node **)&d->d_hash.next : nullptr;
}

extern "C" struct dentry *d_alloc(struct dentry *parent, const struct qstr *name)
{
	return alloc_dentry(parent->d_sb, parent, name);
}

extern "C" struct dentry *d_alloc_name(struct dentry *parent, const char *name)
{
	struct qstr q;

	q.name = (const unsigned char *)name;
	q.len = strlen(name);
	q.hash = full_name_hash(parent, name, q.len);
	return d_alloc(parent, &q);
}

extern "C" struct dentry *d_alloc_pseudo(struct super_block *sb, const struct qstr *name)
{
	return alloc_dentry(sb, nullptr, name);
}

extern "C" struct dentry *d_alloc_cursor(struct dentry *parent)
{
	struct qstr q = {};
	struct dentry *d = alloc_dentry(parent->d_sb, nullptr, &q);

	if (d) {
		d->d_flags |= DF_CURSOR;
		d->d_parent = dget(parent);
	}
	return d;
}

extern "C" void d_instantiate(struct dentry *dentry, struct inode *inode)
{
	dentry->d_inode = inode;
	dentry->d_flags = (dentry->d_flags & ~DF_TYPE) | type_of(inode);
}

extern "C" void d_add(struct dentry *dentry, struct inode *inode)
{
	d_instantiate(dentry, inode);
	set_hashed(dentry, true);
}

extern "C" struct dentry *d_make_root(struct inode *root_inode)
{
	struct qstr q;
	struct dentry *d;

	if (!root_inode)
		return nullptr;
	q.name = (const unsigned char *)"/";
	q.len = 1;
	q.hash = 0;
	d = alloc_dentry(root_inode->i_sb, nullptr, &q);
	if (!d) {
		iput(root_inode);
		return nullptr;
	}
	d_instantiate(d, root_inode);
	return d;
}

extern "C" struct dentry *__d_lookup(const struct dentry *parent, const struct qstr *name)
{
	struct dentry *d;

	list_for_each_entry(d, &parent->d_subdirs, d_child) {
		if (d->d_flags & DF_CURSOR || d_unhashed(d))
			continue;
		if (d->d_name.len == name->len && !memcmp(d->d_name.name, name->name, name->len))
			return dget(d);
	}
	return nullptr;
}

extern "C" struct dentry *__d_lookup_rcu(const struct dentry *parent, const struct qstr *name,
					 unsigned *seqp)
{
	struct dentry *d;

	list_for_each_entry(d, &parent->d_subdirs, d_child) {
		if (d->d_flags & DF_CURSOR || d_unhashed(d))
			continue;
		if (d->d_name.len == name->len && !memcmp(d->d_name.name, name->name, name->len)) {
			*seqp = read_seqcount_begin(&d->d_seq);
			return d;
		}
	}
	return nullptr;
}

extern "C" bool atime_needs_update(const struct path *path, struct inode *inode)
{
	return false;
}

extern "C" struct dentry *d_lookup(const struct dentry *parent, const struct qstr *name)
{
	return __d_lookup(parent, name);
}

extern "C" struct dentry *d_hash_and_lookup(struct dentry *dir, struct qstr *name)
{
	name->hash = full_name_hash(dir, (const char *)name->name, name->len);
	return d_lookup(dir, name);
}

extern "C" struct dentry *d_alloc_parallel(struct dentry *parent, const struct qstr *name,
					   wait_queue_head_t *wq)
{
	struct dentry *d = d_lookup(parent, name);

	if (d)
		return d;
	d = d_alloc(parent, name);
	if (!d)
		return (struct dentry *)ERR_PTR(-ENOMEM);
	d->d_flags |= DF_PAR_LOOKUP;
	set_hashed(d, true);
	return d;
}

extern "C" void d_lookup_done(struct dentry *dentry)
{
	dentry->d_flags &= ~DF_PAR_LOOKUP;
}

extern "C" struct dentry *dget_parent(struct dentry *dentry)
{
	return dget(dentry->d_parent);
}

extern "C" void __d_drop(struct dentry *dentry)
{
	set_hashed(dentry, false);
}

extern "C" void d_drop(struct dentry *dentry)
{
	set_hashed(dentry, false);
}

extern "C" void d_invalidate(struct dentry *dentry)
{
	set_hashed(dentry, false);
}

extern "C" void d_delete(struct dentry *dentry)
{
	set_hashed(dentry, false);
}

extern "C" void dput(struct dentry *dentry)
{
	while (dentry) {
		struct dentry *parent;

		if (--dentry->d_lockref.count > 0)
			return;
		/* Cached unless unhashed or its operations say otherwise. */
		if (!d_unhashed(dentry) && !(dentry->d_op && dentry->d_op->d_delete &&
					    dentry->d_op->d_delete(dentry)))
			return;
		parent = dentry->d_parent;
		list_del(&dentry->d_child);
		iput(dentry->d_inode);
		kfree((void *)dentry->d_name.name);
		kfree(dentry);
		dentry = parent == dentry ? nullptr : parent;
	}
}

extern "C" bool is_subdir(struct dentry *new_dentry, struct dentry *old_dentry)
{
	for (struct dentry *d = new_dentry;; d = d->d_parent) {
		if (d == old_dentry)
			return true;
		if (IS_ROOT(d))
			return false;
	}
}

extern "C" int d_set_mounted(struct dentry *dentry)
{
	if (dentry->d_flags & DF_MOUNTED)
		return -EBUSY;
	dentry->d_flags |= DF_MOUNTED;
	return 0;
}

extern "C" void d_genocide(struct dentry *root) {}
extern "C" void shrink_dcache_parent(struct dentry *parent) {}

/* ---- Super blocks and types ---- */

static struct file_system_type *file_systems;
static unsigned int anon_minor;

extern "C" int register_filesystem(struct file_system_type *fs)
{
	fs->next = file_systems;
	file_systems = fs;
	return 0;
}

extern "C" int unregister_filesystem(struct file_system_type *fs)
{
	for (struct file_system_type **p = &file_systems; *p; p = &(*p)->next)
		if (*p == fs) {
			*p = fs->next;
			return 0;
		}
	return -EINVAL;
}

/* The root's RAM file system, as the path code sees it: an empty directory tree. */
extern "C" int init_ramfs_fs(void)
{
	return 0;
}

extern "C" int ramfs_fill_super(struct super_block *sb, void *data, int silent)
{
	static const struct tree_descr no_files[] = { { "", nullptr, 0 } };

	return simple_fill_super(sb, 0x858458f6, no_files);
}

extern "C" struct file_system_type *get_fs_type(const char *name)
{
	for (struct file_system_type *t = file_systems; t; t = t->next)
		if (!strcmp(t->name, name))
			return t;
	return nullptr;
}

extern "C" void put_filesystem(struct file_system_type *fs) {}

extern "C" int set_anon_super(struct super_block *s, void *data)
{
	s->s_dev = ++anon_minor;
	return 0;
}

extern "C" struct super_block *sget_userns(struct file_system_type *type,
					   int (*test)(struct super_block *, void *),
					   int (*set)(struct super_block *, void *), int flags,
					   struct user_namespace *user_ns, void *data)
{
	struct super_block *s = (struct super_block *)kzalloc(sizeof(*s), GFP_KERNEL);

	if (!s)
		return (struct super_block *)ERR_PTR(-ENOMEM);
	INIT_LIST_HEAD(&s->s_mounts);
	s->s_type = type;
	s->s_flags = flags;
	s->s_user_ns = user_ns;
	atomic_set(&s->s_active, 1);
	s->s_count = 1;
	if (set)
		set(s, data);
	return s;
}

extern "C" struct dentry *mount_nodev(struct file_system_type *fs_type, int flags, void *data,
				      int (*fill_super)(struct super_block *, void *, int))
{
	struct super_block *s = sget_userns(fs_type, nullptr, set_anon_super, flags, &init_user_ns, nullptr);
	int error;

	if (IS_ERR(s))
		return (struct dentry *)s;
	error = fill_super(s, data, 0);
	if (error) {
		kfree(s);
		return (struct dentry *)ERR_PTR(error);
	}
	s->s_flags |= SB_ACTIVE;
	return dget(s->s_root);
}

extern "C" struct dentry *mount_fs(struct file_system_type *type, int flags, const char *name, void *data)
{
	return type->mount(type, flags, name, data);
}

extern "C" void kill_litter_super(struct super_block *sb)
{
	sb->s_root = nullptr;
}

extern "C" void deactivate_locked_super(struct super_block *s)
{
	if (atomic_dec_and_test(&s->s_active)) {
		s->s_type->kill_sb(s);
		pt_supers_killed++;
	}
}

extern "C" void deactivate_super(struct super_block *s)
{
	deactivate_locked_super(s);
}

extern "C" int __sb_start_write(struct super_block *sb, int level, bool wait) { return 1; }
extern "C" void __sb_end_write(struct super_block *sb, int level) {}

/* ---- Pins ---- */

extern "C" void pin_insert_group(struct fs_pin *pin, struct vfsmount *m, struct hlist_head *p)
{
	if (p)
		hlist_add_head(&pin->s_list, p);
	hlist_add_head(&pin->m_list, &real_mount(m)->mnt_pins);
}

extern "C" void pin_remove(struct fs_pin *pin)
{
	if (!hlist_unhashed(&pin->m_list))
		hlist_del_init(&pin->m_list);
	if (!hlist_unhashed(&pin->s_list))
		hlist_del_init(&pin->s_list);
	pin->done = 1;
}

extern "C" void group_pin_kill(struct hlist_head *p)
{
	while (p->first) {
		struct fs_pin *pin = hlist_entry(p->first, struct fs_pin, s_list);
		pin->kill(pin);
	}
}

extern "C" void mnt_pin_kill(struct mount *m)
{
	while (m->mnt_pins.first) {
		struct fs_pin *pin = hlist_entry(m->mnt_pins.first, struct fs_pin, m_list);
		pin->kill(pin);
	}
}

/* ---- Open files ---- */

extern "C" struct file *alloc_empty_file(int flags, const struct cred *cred)
{
	struct file *f = (struct file *)kzalloc(sizeof(*f), GFP_KERNEL);

	if (!f)
		return (struct file *)ERR_PTR(-ENOMEM);
	atomic_set(&f->f_count, 1);
	f->f_flags = flags;
	/* The access mode plus one gives the read (1) and write (2) bits. */
	f->f_mode = (fmode_t)((flags + 1) & O_ACCMODE);
	f->f_cred = cred;
	return f;
}

extern "C" struct file *alloc_empty_file_noaccount(int flags, const struct cred *cred)
{
	return alloc_empty_file(flags, cred);
}

extern "C" void fput(struct file *file)
{
	if (!atomic_dec_and_test(&file->f_count))
		return;
	if (file->f_mode & FM_OPENED) {
		if (file->f_op && file->f_op->release)
			file->f_op->release(file->f_inode, file);
		if (file->f_mode & FM_WRITER) {
			atomic_dec(&file->f_inode->i_writecount);
			__mnt_drop_write(file->f_path.mnt);
		}
		path_put(&file->f_path);
	}
	kfree(file);
}

/* One descriptor table of PT_NR_FDS slots for the one task. */
static struct file *fd_slots[PT_NR_FDS];
static bool fd_reserved[PT_NR_FDS];
static bool fd_cloexec[PT_NR_FDS];

extern "C" int get_unused_fd_flags(unsigned int flags)
{
	for (int fd = 0; fd < PT_NR_FDS; fd++) {
		if (!fd_reserved[fd]) {
			fd_reserved[fd] = true;
			fd_cloexec[fd] = flags & O_CLOEXEC;
			return fd;
		}
	}
	return -EMFILE;
}

extern "C" void put_unused_fd(unsigned int fd)
{
	fd_reserved[fd] = false;
}

extern "C" void fd_install(unsigned int fd, struct file *file)
{
	fd_slots[fd] = file;
}

extern "C" int __close_fd(struct files_struct *files, unsigned int fd)
{
	struct file *file;

	if (fd >= PT_NR_FDS || !fd_slots[fd])
		return -EBADF;
	file = fd_slots[fd];
	fd_slots[fd] = nullptr;
	fd_reserved[fd] = false;
	return filp_close(file, files);
}

extern "C" unsigned long __fdget_raw(unsigned int fd)
{
	/* The table holds the reference: a borrowed file, nothing to drop. */
	return fd < PT_NR_FDS ? (unsigned long)fd_slots[fd] : 0;
}

struct file *pt_fd_file(int fd) { return fd >= 0 && fd < PT_NR_FDS ? fd_slots[fd] : nullptr; }
int pt_file_cloexec(int fd) { return fd_cloexec[fd]; }

/* ---- Process services ---- */

static unsigned long cap_mask;
void pt_set_caps(unsigned long mask) { cap_mask = mask; }

extern "C" bool capable(int cap)
{
	return cap_mask & (1UL << cap);
}

extern "C" bool capable_wrt_inode_uidgid(const struct inode *inode, int cap)
{
	/* Every ID maps in the one user namespace of these tests. */
	return capable(cap);
}

static struct callback_head *task_works;

extern "C" int task_work_add(struct task_struct *task, struct callback_head *work, bool notify)
{
	work->next = task_works;
	task_works = work;
	return 0;
}

/* What the task runs before it returns to user mode. */
void pt_run_task_work(void)
{
	while (task_works) {
		struct callback_head *w = task_works;
		task_works = w->next;
		w->func(w);
	}
}

extern "C" void *alloc_large_system_hash(const char *tablename, unsigned long bucketsize,
					 unsigned long numentries, int scale, int flags,
					 unsigned int *_hash_shift, unsigned int *_hash_mask,
					 unsigned long low_limit, unsigned long high_limit)
{
	unsigned int log2qty = 6; /* 64 buckets: collisions are part of the test */

	if (_hash_shift)
		*_hash_shift = log2qty;
	if (_hash_mask)
		*_hash_mask = (1U << log2qty) - 1;
	return kzalloc(bucketsize << log2qty, GFP_KERNEL);
}

/* ---- One CPU, one task: per-CPU areas, mutexes, waits ---- */

union thread_union init_thread_union;
struct cpumask __cpu_possible_mask = { { 1 } };
unsigned long __per_cpu_offset[NR_CPUS];

extern "C" void __percpu *__alloc_percpu(size_t size, size_t align)
{
	return (void __percpu *)kzalloc(size, GFP_KERNEL);
}

extern "C" void free_percpu(void __percpu *ptr)
{
	kfree((void *)ptr);
}

extern "C" void __mutex_init(struct mutex *lock, const char *name, struct lock_class_key *key)
{
	atomic_long_set(&lock->owner, 0);
}

extern "C" void mutex_lock(struct mutex *lock) __no_thread_safety_analysis
{
	BUG_ON(atomic_long_read(&lock->owner));
	atomic_long_set(&lock->owner, (long)current);
}

extern "C" int mutex_lock_interruptible(struct mutex *lock) __no_thread_safety_analysis
{
	mutex_lock(lock);
	return 0;
}

extern "C" void mutex_unlock(struct mutex *lock) __no_thread_safety_analysis
{
	atomic_long_set(&lock->owner, 0);
}

extern "C" int _cond_resched(void)
{
	return 0;
}

extern "C" void __init_waitqueue_head(struct wait_queue_head *wq_head, const char *name, void *key)
{
	spin_lock_init(&wq_head->lock);
	INIT_LIST_HEAD(&wq_head->head);
}

/* Nobody sleeps in these tests, so there is nobody to wake. */
extern "C" void __wake_up(struct wait_queue_head *wq_head, unsigned int mode, int nr, void *key) {}

bool kuid_has_mapping(struct user_namespace *ns, kuid_t uid) { return uid_valid(uid); }
bool kgid_has_mapping(struct user_namespace *ns, kgid_t gid) { return gid_valid(gid); }
extern "C" void __put_user_ns(struct user_namespace *ns) {}

extern "C" void _raw_read_lock(rwlock_t *lock) __no_thread_safety_analysis {}

extern "C" void mutex_init(struct mutex *lock)
{
	__mutex_init(lock, nullptr, nullptr);
}

/* Pages of the page allocator: zeroed blocks of the kmalloc double. */
extern "C" unsigned long get_zeroed_page(gfp_t gfp_mask)
{
	return (unsigned long)kzalloc(PAGE_SIZE, gfp_mask);
}

extern "C" void free_pages(unsigned long addr, unsigned int order)
{
	kfree((void *)addr);
}

/* No super block here keeps POSIX ACLs: the permission code never asks for one. */
extern "C" struct posix_acl *get_cached_acl_rcu(struct inode *inode, int type) { return nullptr; }
extern "C" struct posix_acl *get_acl(struct inode *inode, int type) { return nullptr; }
extern "C" int posix_acl_permission(struct inode *inode, const struct posix_acl *acl, int want)
{
	return -EAGAIN;
}
extern "C" void posix_acl_release(struct posix_acl *acl) {}

/* The capability rules of attribute changes: no attribute is changed in these tests. */
extern "C" int cap_inode_setxattr(struct dentry *dentry, const char *name, const void *value,
				  size_t size, int flags)
{
	return 0;
}
extern "C" int cap_inode_removexattr(struct dentry *dentry, const char *name) { return 0; }
