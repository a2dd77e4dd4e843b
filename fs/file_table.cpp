// SPDX-License-Identifier: GPL-2.0
/*
 * Open files: allocation under the system-wide limit, reference counting
 * and the final release. The last fput never releases in its caller's
 * context: the release runs as task work of the dropping task before it
 * returns to user mode, or, from interrupt context and kernel threads, on
 * the system workqueue. Files are freed after an RCU grace period because
 * descriptor lookups take their references without locks.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/cdev.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/eventpoll.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fdtable.h>
#include <norva/filelock.h>
#include <norva/fs.h>
#include <norva/fsnotify.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/module.h>
#include <norva/mount.h>
#include <norva/percpu_counter.h>
#include <norva/pid.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/task_work.h>
#include <norva/vmstat.h>
#include <norva/workqueue.h>
#include "internal.h"

struct files_stat_struct files_stat = {
	.nr_files = 0,
	.nr_free_files = 0,
	.max_files = 8192,
};

static struct percpu_counter nr_files;
static struct kmem_cache *filp_cachep;

static unsigned long get_nr_files(void)
{
	return (unsigned long)percpu_counter_read_positive(&nr_files);
}

extern "C" unsigned long get_max_files(void)
{
	return files_stat.max_files;
}
EXPORT_SYMBOL_GPL(get_max_files);

static void file_free_rcu(struct rcu_head *head)
{
	struct file *f = container_of(head, struct file, f_u.fu_rcuhead);

	put_cred(f->f_cred);
	kmem_cache_free(filp_cachep, f);
}

static void file_free(struct file *f)
{
	security_file_free(f);
	if (!(f->f_mode & FM_NOACCOUNT))
		percpu_counter_dec(&nr_files);
	call_rcu_sched(&f->f_u.fu_rcuhead, file_free_rcu);
}

static struct file *__alloc_file(int flags, const struct cred *cred)
{
	struct file *f;
	int error;

	f = (struct file *)kmem_cache_zalloc(filp_cachep, GFP_KERNEL);
	if (unlikely(!f))
		return (struct file *)ERR_PTR(-ENOMEM);

	f->f_cred = get_cred(cred);
	error = security_file_alloc(f);
	if (unlikely(error)) {
		put_cred(f->f_cred);
		kmem_cache_free(filp_cachep, f);
		return (struct file *)ERR_PTR(error);
	}

	atomic_long_set(&f->f_count, 1);
	rwlock_init(&f->f_owner.lock);
	spin_lock_init(&f->f_lock);
	mutex_init(&f->f_pos_lock);
	INIT_LIST_HEAD(&f->f_ep_links);
	INIT_LIST_HEAD(&f->f_tfile_llink);
	f->f_flags = flags;
	f->f_mode = ((flags + 1) & O_ACCMODE) | (flags & FM_NONOTIFY);
	return f;
}

extern "C" {

struct file *alloc_empty_file(int flags, const struct cred *cred)
{
	static unsigned long old_max;
	struct file *f;

	/* Privileged users may exceed the limit; the exact sum only near it. */
	if (get_nr_files() >= files_stat.max_files && !capable(CAP_SYS_ADMIN)) {
		if (percpu_counter_sum_positive(&nr_files) >= (s64)files_stat.max_files)
			goto over;
	}

	f = __alloc_file(flags, cred);
	if (!IS_ERR(f))
		percpu_counter_inc(&nr_files);
	return f;

over:
	/* Reported once per new high level. */
	if (get_nr_files() > old_max) {
		pr_info("VFS: file-max limit %lu reached\n", get_max_files());
		old_max = get_nr_files();
	}
	return (struct file *)ERR_PTR(-ENFILE);
}

struct file *alloc_empty_file_noaccount(int flags, const struct cred *cred)
{
	struct file *f = __alloc_file(flags, cred);

	if (!IS_ERR(f))
		f->f_mode |= FM_NOACCOUNT;
	return f;
}

struct file *alloc_file(const struct path *path, int flags, const struct file_operations *fop)
{
	struct file *file;

	file = alloc_empty_file(flags, current_cred());
	if (IS_ERR(file))
		return file;

	file->f_path = *path;
	file->f_inode = path->dentry->d_inode;
	file->f_mapping = path->dentry->d_inode->i_mapping;
	file->f_wb_err = errseq_sample(&file->f_mapping->wb_err);
	if ((file->f_mode & FM_READ) && likely(fop->read || fop->read_iter))
		file->f_mode |= FM_CAN_READ;
	if ((file->f_mode & FM_WRITE) && likely(fop->write || fop->write_iter))
		file->f_mode |= FM_CAN_WRITE;
	file->f_mode |= FM_OPENED;
	if ((file->f_mode & (FM_READ | FM_WRITE)) == FM_READ)
		atomic_inc(&file->f_inode->i_readcount);
	file->f_op = fop;
	return file;
}
EXPORT_SYMBOL(alloc_file);

static const struct dentry_operations anon_ops = {
	.d_dname = simple_dname,
};

struct file *alloc_file_pseudo(struct inode *inode, struct vfsmount *mnt, const char *name,
			       int flags, const struct file_operations *fops)
{
	struct qstr this_name = QSTR_INIT((const unsigned char *)name, (u32)strlen(name));
	struct path path;
	struct file *file;

	path.dentry = d_alloc_pseudo(mnt->mnt_sb, &this_name);
	if (!path.dentry)
		return (struct file *)ERR_PTR(-ENOMEM);
	if (!mnt->mnt_sb->s_d_op)
		d_set_d_op(path.dentry, &anon_ops);
	path.mnt = mntget(mnt);
	d_instantiate(path.dentry, inode);
	file = alloc_file(&path, flags, fops);
	if (IS_ERR(file)) {
		/* The caller keeps its own inode reference. */
		ihold(inode);
		path_put(&path);
	}
	return file;
}
EXPORT_SYMBOL(alloc_file_pseudo);

struct file *alloc_file_clone(struct file *base, int flags, const struct file_operations *fops)
{
	struct file *f = alloc_file(&base->f_path, flags, fops);

	if (!IS_ERR(f)) {
		path_get(&f->f_path);
		f->f_mapping = base->f_mapping;
	}
	return f;
}

} /* extern "C" */

/* The final release, in task context; may sleep. */
static void __fput(struct file *file)
{
	struct dentry *dentry = file->f_path.dentry;
	struct vfsmount *mnt = file->f_path.mnt;
	struct inode *inode = file->f_inode;
	fmode_t mode = file->f_mode;

	if (unlikely(!(mode & FM_OPENED)))
		goto out;

	/*
	 * Watchers hear of the close, the file leaves the event-poll sets that
	 * watch it, and its record locks, flock locks and leases go.
	 */
	fsnotify_close(file);
	eventpoll_release(file);
	locks_remove_file(file);
	if (unlikely(file->f_flags & FASYNC)) {
		if (file->f_op->fasync)
			file->f_op->fasync(-1, file, 0);
	}
	if (file->f_op->release)
		file->f_op->release(inode, file);
	if (file->f_op->owner && module_put)
		module_put(file->f_op->owner);
	/* An O_PATH file never went through chrdev_open: it holds no cdev reference. */
	if (unlikely(S_ISCHR(inode->i_mode) && inode->i_cdev != nullptr && !(mode & FM_PATH)))
		cdev_put(inode->i_cdev);
	put_pid(file->f_owner.pid);
	if ((mode & (FM_READ | FM_WRITE)) == FM_READ)
		atomic_dec(&inode->i_readcount);
	if (mode & FM_WRITER) {
		atomic_dec(&inode->i_writecount);
		__mnt_drop_write(mnt);
	}
	dput(dentry);
	mntput(mnt);
out:
	file_free(file);
}

static LLIST_HEAD(delayed_fput_list);

static void delayed_fput(struct work_struct *unused)
{
	struct llist_node *node = llist_del_all(&delayed_fput_list);
	struct file *f, *t;

	llist_for_each_entry_safe(f, t, node, f_u.fu_llist)
		__fput(f);
}

static struct work_struct delayed_fput_work = {
	.data = ATOMIC_INIT(0),
	.entry = LIST_HEAD_INIT(delayed_fput_work.entry),
	.func = delayed_fput,
};

static void ____fput(struct callback_head *work)
{
	__fput(container_of(work, struct file, f_u.fu_rcuhead));
}

extern "C" {

void flush_delayed_fput(void)
{
	delayed_fput(NULL);
}
EXPORT_SYMBOL_GPL(flush_delayed_fput);

void fput_many(struct file *file, unsigned int refs)
{
	if (atomic_long_sub_return((long)refs, &file->f_count) != 0)
		return;

	struct task_struct *task = current;

	if (likely(!in_interrupt() && !(task->flags & PF_KTHREAD))) {
		init_task_work(&file->f_u.fu_rcuhead, ____fput);
		if (!task_work_add(task, &file->f_u.fu_rcuhead, true))
			return;
		/*
		 * The task no longer runs task work (it is past exit_task_work):
		 * the workqueue releases the file instead.
		 */
	}
	if (llist_add(&file->f_u.fu_llist, &delayed_fput_list))
		schedule_work(&delayed_fput_work);
}

void fput(struct file *file)
{
	fput_many(file, 1);
}
EXPORT_SYMBOL(fput);

/* For kernel threads, which run no task work: release at once. */
void __fput_sync(struct file *file)
{
	if (atomic_long_dec_and_test(&file->f_count)) {
		BUG_ON(!(current->flags & PF_KTHREAD));
		__fput(file);
	}
}
EXPORT_SYMBOL(__fput_sync);

/* "file-nr": the open-file count refreshed from the counter, 0, the limit. */
int proc_nr_files(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		  loff_t *ppos)
{
	files_stat.nr_files = get_nr_files();
	return proc_doulongvec_minmax(table, write, buffer, lenp, ppos);
}

void __init files_init(void)
{
	filp_cachep = kmem_cache_create("filp", sizeof(struct file), __alignof__(struct file),
					SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, NULL);
	if (percpu_counter_init(&nr_files, 0, GFP_KERNEL))
		panic("VFS: cannot count open files");
	if (!files_cachep)
		files_cachep = kmem_cache_create("files_cache", sizeof(struct files_struct),
						 __alignof__(struct files_struct),
						 SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, NULL);
}

/* One file per 10 KiB of the memory not reserved by what is in use now. */
void __init files_maxfiles_init(void)
{
	unsigned long n;
	unsigned long nr_pages = totalram_pages;
	long free = (long)global_zone_page_state(NR_FREE_PAGES);
	unsigned long memreserve = free < 0 ? nr_pages : nr_pages - (unsigned long)free;

	memreserve = min(memreserve * 3 / 2, nr_pages - 1);
	n = ((nr_pages - memreserve) * (PAGE_SIZE / 1024)) / 10;
	files_stat.max_files = max(n, (unsigned long)8192);
}

} /* extern "C" */
