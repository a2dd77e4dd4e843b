// SPDX-License-Identifier: GPL-2.0
/*
 * Directory notification through the notify file-control command: a
 * request on a directory descriptor asks for the file owner's signal when
 * entries of the directory are accessed, modified, created, deleted,
 * renamed or change attributes. All users share one group; each watched
 * directory has one mark with a list of requests, one per (descriptor
 * table, open file). Nothing is queued: the handler signals at once.
 */
#include <norva/err.h>
#include <norva/fcntl.h>
#include <norva/fdtable.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/fsnotify.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/pid.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/sysctl.h>

/* Request bits of the notify command. */
#define DN_ACCESS 0x00000001u
#define DN_MODIFY 0x00000002u
#define DN_CREATE 0x00000004u
#define DN_DELETE 0x00000008u
#define DN_RENAME 0x00000010u
#define DN_ATTRIB 0x00000020u
#define DN_MULTISHOT 0x80000000u

struct dnotify_struct {
	struct dnotify_struct *dn_next;
	u32 dn_mask;
	int dn_fd;
	struct file *dn_filp;
	struct files_struct *dn_owner; /* the requester's descriptor table */
};

struct dnotify_mark {
	struct fsnotify_mark fsn_mark;
	struct dnotify_struct *dn; /* under fsn_mark.lock */
};

int dir_notify_enable = 1;

static struct kmem_cache *dnotify_struct_cache;
static struct kmem_cache *dnotify_mark_cache;
static struct fsnotify_group *dnotify_group;

static struct dnotify_mark *DN_MARK(struct fsnotify_mark *fsn_mark)
{
	return container_of(fsn_mark, struct dnotify_mark, fsn_mark);
}

/* The mark's mask becomes the union of its requests; the inode's summary follows. */
static void dnotify_recalc_inode_mask(struct fsnotify_mark *fsn_mark) __requires(fsn_mark->lock)
{
	struct dnotify_struct *dn;
	u32 new_mask = 0;

	for (dn = DN_MARK(fsn_mark)->dn; dn; dn = dn->dn_next)
		new_mask |= dn->dn_mask & ~FS_DN_MULTISHOT;
	if (fsn_mark->mask == new_mask)
		return;
	fsn_mark->mask = new_mask;
	fsnotify_recalc_mask(fsn_mark->connector);
}

static int dnotify_handle_event(struct fsnotify_group *group, struct inode *inode, u32 mask,
				const void *data, int data_type, const unsigned char *file_name,
				u32 cookie, struct fsnotify_iter_info *iter_info)
{
	struct fsnotify_mark *inode_mark = fsnotify_iter_inode_mark(iter_info);
	struct dnotify_struct *dn, **prev;
	u32 test_mask = mask & ~FS_EVENT_ON_CHILD;

	if (!S_ISDIR(inode->i_mode))
		return 0;
	if (WARN_ON(fsnotify_iter_vfsmount_mark(iter_info)))
		return 0;

	nv::guard<spinlock_t> g(&inode_mark->lock);
	prev = &DN_MARK(inode_mark)->dn;
	while ((dn = *prev) != nullptr) {
		if (!(dn->dn_mask & test_mask)) {
			prev = &dn->dn_next;
			continue;
		}
		send_sigio(&dn->dn_filp->f_owner, dn->dn_fd, POLL_MSG);
		if (dn->dn_mask & FS_DN_MULTISHOT) {
			prev = &dn->dn_next;
		} else {
			*prev = dn->dn_next;
			kmem_cache_free(dnotify_struct_cache, dn);
			dnotify_recalc_inode_mask(inode_mark);
		}
	}
	return 0;
}

static void dnotify_free_mark(struct fsnotify_mark *fsn_mark)
{
	struct dnotify_mark *dn_mark = DN_MARK(fsn_mark);

	BUG_ON(dn_mark->dn);
	kmem_cache_free(dnotify_mark_cache, dn_mark);
}

static const struct fsnotify_ops dnotify_fsnotify_ops = {
	.handle_event = dnotify_handle_event,
	.free_mark = dnotify_free_mark,
};

extern "C" void dnotify_flush(struct file *filp, struct files_struct *id)
{
	struct inode *inode = file_inode(filp);
	struct fsnotify_mark *fsn_mark;
	struct dnotify_struct *dn, **prev;
	bool empty;

	if (!S_ISDIR(inode->i_mode))
		return;
	fsn_mark = fsnotify_find_mark(&inode->i_fsnotify_marks, dnotify_group);
	if (!fsn_mark)
		return;

	{
		nv::guard<struct mutex> gm(&dnotify_group->mark_mutex);
		{
			nv::guard<spinlock_t> g(&fsn_mark->lock);
			prev = &DN_MARK(fsn_mark)->dn;
			while ((dn = *prev) != nullptr) {
				if (dn->dn_owner == id && dn->dn_filp == filp) {
					*prev = dn->dn_next;
					kmem_cache_free(dnotify_struct_cache, dn);
					dnotify_recalc_inode_mask(fsn_mark);
					break;
				}
				prev = &dn->dn_next;
			}
			empty = !DN_MARK(fsn_mark)->dn;
		}
		if (empty) {
			fsnotify_mark_mutex_held(fsn_mark);
			fsnotify_detach_mark(fsn_mark);
		}
	}
	if (empty)
		fsnotify_free_mark(fsn_mark);
	fsnotify_put_mark(fsn_mark);
}

/* The mask bits a request argument selects (every request watches children). */
static u32 convert_arg(unsigned long arg)
{
	u32 new_mask = FS_EVENT_ON_CHILD;

	if (arg & DN_MULTISHOT)
		new_mask |= FS_DN_MULTISHOT;
	if (arg & DN_DELETE)
		new_mask |= FS_DELETE | FS_MOVED_FROM;
	if (arg & DN_MODIFY)
		new_mask |= FS_MODIFY;
	if (arg & DN_ACCESS)
		new_mask |= FS_ACCESS;
	if (arg & DN_ATTRIB)
		new_mask |= FS_ATTRIB;
	if (arg & DN_RENAME)
		new_mask |= FS_DN_RENAME;
	if (arg & DN_CREATE)
		new_mask |= FS_CREATE | FS_MOVED_TO;
	return new_mask;
}

/* Fold the request into an existing one of the same table and file; true if it was. */
static bool attach_dn(struct dnotify_struct *dn, struct fsnotify_mark *fsn_mark,
		      struct files_struct *id,
		      int fd, struct file *filp, u32 mask) __requires(fsn_mark->lock)
{
	struct dnotify_mark *dn_mark = DN_MARK(fsn_mark);
	struct dnotify_struct *odn;

	for (odn = dn_mark->dn; odn; odn = odn->dn_next) {
		if (odn->dn_owner == id && odn->dn_filp == filp) {
			odn->dn_fd = fd;
			odn->dn_mask |= mask;
			return true;
		}
	}
	dn->dn_mask = mask;
	dn->dn_fd = fd;
	dn->dn_filp = filp;
	dn->dn_owner = id;
	dn->dn_next = dn_mark->dn;
	dn_mark->dn = dn;
	return false;
}

extern "C" int fcntl_dirnotify(int fd, struct file *filp, unsigned long arg)
{
	struct dnotify_mark *new_dn_mark, *dn_mark;
	struct fsnotify_mark *new_fsn_mark, *fsn_mark;
	struct dnotify_struct *dn;
	struct inode *inode = file_inode(filp);
	struct files_struct *id = current->files;
	struct file *f;
	bool destroy = false, merged;
	int error = 0;
	u32 mask;

	if (!dir_notify_enable)
		return -EINVAL;
	if ((arg & ~DN_MULTISHOT) == 0) {
		dnotify_flush(filp, id);
		return 0;
	}
	if (!S_ISDIR(inode->i_mode))
		return -ENOTDIR;

	dn = (struct dnotify_struct *)kmem_cache_alloc(dnotify_struct_cache, GFP_KERNEL);
	if (!dn)
		return -ENOMEM;
	new_dn_mark = (struct dnotify_mark *)kmem_cache_alloc(dnotify_mark_cache, GFP_KERNEL);
	if (!new_dn_mark) {
		kmem_cache_free(dnotify_struct_cache, dn);
		return -ENOMEM;
	}
	mask = convert_arg(arg);
	new_fsn_mark = &new_dn_mark->fsn_mark;
	fsnotify_init_mark(new_fsn_mark, dnotify_group);
	new_fsn_mark->mask = mask;
	new_dn_mark->dn = nullptr;

	mutex_lock(&dnotify_group->mark_mutex);
	fsn_mark = fsnotify_find_mark(&inode->i_fsnotify_marks, dnotify_group);
	if (fsn_mark) {
		dn_mark = DN_MARK(fsn_mark);
	} else {
		fsnotify_mark_mutex_held(new_fsn_mark);
		error = fsnotify_add_mark_locked(new_fsn_mark, &inode->i_fsnotify_marks,
						 FSNOTIFY_OBJ_TYPE_INODE, 0);
		if (error) {
			mutex_unlock(&dnotify_group->mark_mutex);
			kmem_cache_free(dnotify_struct_cache, dn);
			fsnotify_put_mark(new_fsn_mark);
			return error;
		}
		fsn_mark = new_fsn_mark;
		dn_mark = new_dn_mark;
		new_fsn_mark = nullptr; /* in use: the creation reference now stands for ours */
	}

	spin_lock(&fsn_mark->lock);
	/* Another thread may have closed fd meanwhile. */
	rcu_read_lock();
	f = __fcheck_files(current->files, (unsigned int)fd);
	rcu_read_unlock();
	if (f != filp) {
		/* A mark made for this request goes again. */
		destroy = !new_fsn_mark && !dn_mark->dn;
		spin_unlock(&fsn_mark->lock);
		goto out;
	}

	{
		struct pid *pid = get_task_pid(current, PIDTYPE_TGID);

		__f_setown(filp, pid, PIDTYPE_TGID, 0);
		put_pid(pid);
	}
	merged = attach_dn(dn, fsn_mark, id, fd, filp, mask);
	if (!merged)
		dn = nullptr;
	dnotify_recalc_inode_mask(fsn_mark);
	spin_unlock(&fsn_mark->lock);
out:
	if (destroy) {
		fsnotify_mark_mutex_held(fsn_mark);
		fsnotify_detach_mark(fsn_mark);
	}
	mutex_unlock(&dnotify_group->mark_mutex);
	if (destroy)
		fsnotify_free_mark(fsn_mark);
	fsnotify_put_mark(fsn_mark);
	if (new_fsn_mark)
		fsnotify_put_mark(new_fsn_mark);
	if (dn)
		kmem_cache_free(dnotify_struct_cache, dn);
	return error;
}

static struct ctl_table dnotify_sysctls[] = {
	{
		.procname = "dir-notify-enable",
		.data = &dir_notify_enable,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{}
};

static int __init dnotify_init(void)
{
	dnotify_struct_cache = kmem_cache_create("dnotify_struct", sizeof(struct dnotify_struct),
						 __alignof__(struct dnotify_struct),
						 SLAB_PANIC | SLAB_ACCOUNT, nullptr);
	dnotify_mark_cache = kmem_cache_create("dnotify_mark", sizeof(struct dnotify_mark),
					       __alignof__(struct dnotify_mark),
					       SLAB_PANIC | SLAB_ACCOUNT, nullptr);
	dnotify_group = fsnotify_alloc_group(&dnotify_fsnotify_ops);
	if (IS_ERR(dnotify_group))
		panic("unable to allocate fsnotify group for dnotify\n");
	register_sysctl("fs", dnotify_sysctls);
	return 0;
}
device_initcall(dnotify_init);
