// SPDX-License-Identifier: GPL-2.0
/*
 * kernfs files: the owner's callbacks behind VFS file operations. Every
 * call into the owner runs under an active reference of the node, so that
 * removal can wait for calls in progress; after removal, open files get
 * -ENODEV, poll reports a change, and mappings fault with SIGBUS.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/kernfs.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/poll.h>
#include <norva/printk.h>
#include <norva/scope_exit.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/uaccess.h>
#include <norva/workqueue.h>

#include "kernfs-internal.h"

/* What all open files of one node share. */
struct kernfs_open_node {
	atomic_t refcnt; /* open files plus transient holds */
	atomic_t event;	 /* change count, 1 when made */
	wait_queue_head_t poll;
	struct list_head files; /* of kernfs_open_file, under kernfs_open_node_lock */
};

/* Serialises creation and release of open nodes and the release/drain decision. */
static DEFINE_MUTEX(kernfs_open_file_mutex);
/* Guards every node's attr.open pointer and the open nodes' files lists. */
static DEFINE_SPINLOCK(kernfs_open_node_lock);

/* Nodes with a pending notification, linked through notify_next. */
#define KERNFS_NOTIFY_END ((struct kernfs_node *)&kernfs_notify_list)
static DEFINE_SPINLOCK(kernfs_notify_lock);
static struct kernfs_node *kernfs_notify_list __guarded_by(kernfs_notify_lock) = KERNFS_NOTIFY_END;

static struct kernfs_open_file *kernfs_of(struct file *file)
{
	return (struct kernfs_open_file *)((struct seq_file *)file->private_data)->private_;
}

/* The ops are reachable only under an active reference, or once the node is drained. */
static const struct kernfs_ops *kernfs_ops(struct kernfs_node *kn)
{
	return kn->attr.ops;
}

extern "C" struct kernfs_node *__kernfs_create_file(struct kernfs_node *parent, const char *name, umode_t mode,
						    kuid_t uid, kgid_t gid, loff_t size,
						    const struct kernfs_ops *ops, void *priv, const void *ns)
{
	struct kernfs_node *kn = kernfs_new_node(parent, name, (mode & S_IALLUGO) | S_IFREG, uid, gid, KERNFS_FILE);
	if (!kn)
		return (struct kernfs_node *)ERR_PTR(-ENOMEM);
	kn->attr.ops = ops;
	kn->attr.size = size;
	kn->ns = ns;
	kn->priv = priv;
	/* The flags tell what the ops have without an active reference. */
	if (ops->seq_show)
		kn->flags |= KERNFS_HAS_SEQ_SHOW;
	if (ops->mmap)
		kn->flags |= KERNFS_HAS_MMAP;
	if (ops->release)
		kn->flags |= KERNFS_HAS_RELEASE;
	int rc = kernfs_add_one(kn);
	if (rc) {
		kernfs_put(kn);
		return (struct kernfs_node *)ERR_PTR(rc);
	}
	return kn;
}
EXPORT_SYMBOL_GPL(__kernfs_create_file);

/* ---- sequential reads ---- */

static void *kernfs_seq_start(struct seq_file *sf, loff_t *ppos) __no_thread_safety_analysis
	/* the mutex is released by kernfs_seq_stop */
{
	struct kernfs_open_file *of = (struct kernfs_open_file *)sf->private_;
	mutex_lock(&of->mutex);
	if (!kernfs_get_active(of->kn))
		return ERR_PTR(-ENODEV);
	const struct kernfs_ops *ops = kernfs_ops(of->kn);
	if (ops->seq_start) {
		void *next = ops->seq_start(sf, ppos);
		/* The owner's ENODEV ends the read: run the stop half now. */
		if (next == ERR_PTR(-ENODEV)) {
			if (ops->seq_stop)
				ops->seq_stop(sf, next);
			kernfs_put_active(of->kn);
		}
		return next;
	}
	/* A single record. */
	return *ppos ? nullptr : (void *)1;
}

static void *kernfs_seq_next(struct seq_file *sf, void *v, loff_t *ppos)
{
	struct kernfs_open_file *of = (struct kernfs_open_file *)sf->private_;
	const struct kernfs_ops *ops = kernfs_ops(of->kn);
	if (ops->seq_next) {
		void *next = ops->seq_next(sf, v, ppos);
		if (next == ERR_PTR(-ENODEV)) {
			if (ops->seq_stop)
				ops->seq_stop(sf, next);
			kernfs_put_active(of->kn);
		}
		return next;
	}
	++*ppos;
	return nullptr;
}

static void kernfs_seq_stop(struct seq_file *sf, void *v) __no_thread_safety_analysis
	/* releases the mutex kernfs_seq_start took */
{
	struct kernfs_open_file *of = (struct kernfs_open_file *)sf->private_;
	if (v != ERR_PTR(-ENODEV)) {
		const struct kernfs_ops *ops = kernfs_ops(of->kn);
		if (ops->seq_stop)
			ops->seq_stop(sf, v);
		kernfs_put_active(of->kn);
	}
	mutex_unlock(&of->mutex);
}

static int kernfs_seq_show(struct seq_file *sf, void *v)
{
	struct kernfs_open_file *of = (struct kernfs_open_file *)sf->private_;
	of->event = atomic_read(&of->kn->attr.open->event);
	return of->kn->attr.ops->seq_show(sf, v);
}

static const struct seq_operations kernfs_seq_ops = {
	.start = kernfs_seq_start,
	.stop = kernfs_seq_stop,
	.next = kernfs_seq_next,
	.show = kernfs_seq_show,
};

/* ---- raw reads and writes ---- */

/* The preallocated buffer (locked) or a new one of len bytes; NULL without memory. */
static char *kernfs_get_buf(struct kernfs_open_file *of, size_t len)
	__no_thread_safety_analysis /* prealloc_mutex is taken only when there is a preallocated buffer */
{
	if (of->prealloc_buf) {
		mutex_lock(&of->prealloc_mutex);
		return of->prealloc_buf;
	}
	return (char *)kmalloc(len, GFP_KERNEL);
}

static void kernfs_put_buf(struct kernfs_open_file *of, char *buf)
	__no_thread_safety_analysis /* releases what kernfs_get_buf took */
{
	if (of->prealloc_buf)
		mutex_unlock(&of->prealloc_mutex);
	else
		kfree(buf);
}

static ssize_t kernfs_file_direct_read(struct kernfs_open_file *of, char __user *user_buf, size_t count,
				       loff_t *ppos)
{
	ssize_t len = min_t(size_t, count, PAGE_SIZE);
	char *buf = kernfs_get_buf(of, len);
	if (!buf)
		return -ENOMEM;
	auto free_buf = nv::scope_exit([&] { kernfs_put_buf(of, buf); });

	{
		nv::guard<struct mutex> g(&of->mutex);
		if (!kernfs_get_active(of->kn))
			return -ENODEV;
		of->event = atomic_read(&of->kn->attr.open->event);
		const struct kernfs_ops *ops = kernfs_ops(of->kn);
		len = ops->read ? ops->read(of, buf, len, *ppos) : -EINVAL;
		kernfs_put_active(of->kn);
	}
	if (len < 0)
		return len;
	if (copy_to_user(user_buf, buf, len))
		return -EFAULT;
	*ppos += len;
	return len;
}

static ssize_t kernfs_fop_read(struct file *file, char __user *user_buf, size_t count, loff_t *ppos)
{
	struct kernfs_open_file *of = kernfs_of(file);
	if (of->kn->flags & KERNFS_HAS_SEQ_SHOW)
		return seq_read(file, user_buf, count, ppos);
	return kernfs_file_direct_read(of, user_buf, count, ppos);
}

static ssize_t kernfs_fop_write(struct file *file, const char __user *user_buf, size_t count, loff_t *ppos)
{
	struct kernfs_open_file *of = kernfs_of(file);
	size_t len;
	if (of->atomic_write_len) {
		if (count > of->atomic_write_len)
			return -E2BIG;
		len = count;
	} else {
		/* A longer write is split by the caller's retries. */
		len = min_t(size_t, count, PAGE_SIZE);
	}

	char *buf = kernfs_get_buf(of, len + 1);
	if (!buf)
		return -ENOMEM;
	auto free_buf = nv::scope_exit([&] { kernfs_put_buf(of, buf); });

	if (copy_from_user(buf, user_buf, len))
		return -EFAULT;
	/* The owner always gets a terminated string. */
	buf[len] = '\0';

	ssize_t ret;
	{
		nv::guard<struct mutex> g(&of->mutex);
		if (!kernfs_get_active(of->kn))
			return -ENODEV;
		const struct kernfs_ops *ops = kernfs_ops(of->kn);
		ret = ops->write ? ops->write(of, buf, len, *ppos) : -EINVAL;
		kernfs_put_active(of->kn);
	}
	if (ret > 0)
		*ppos += ret;
	return ret;
}

/* ---- poll and notification ---- */

static __poll_t kernfs_fop_poll(struct file *filp, poll_table *wait)
{
	struct kernfs_open_file *of = kernfs_of(filp);
	struct kernfs_node *kn = kernfs_dentry_node(filp->f_path.dentry);
	struct kernfs_open_node *on = kn->attr.open;

	/* A removed file reports a change: readable, writable, error and priority. */
	if (!kernfs_get_active(kn))
		return DEFAULT_POLLMASK | EPOLLERR | EPOLLPRI;
	poll_wait(filp, &on->poll, wait);
	kernfs_put_active(kn);
	if (of->event != atomic_read(&on->event))
		return DEFAULT_POLLMASK | EPOLLERR | EPOLLPRI;
	return DEFAULT_POLLMASK;
}

static void kernfs_notify_workfn(struct work_struct *work)
{
	for (;;) {
		struct kernfs_node *kn;
		{
			nv::guard<spinlock_t, nv::irqsave> g(&kernfs_notify_lock);
			kn = kernfs_notify_list;
			if (kn == KERNFS_NOTIFY_END)
				return;
			kernfs_notify_list = kn->attr.notify_next;
			kn->attr.notify_next = nullptr;
		}
		{
			nv::guard<spinlock_t, nv::irqsave> g(&kernfs_open_node_lock);
			struct kernfs_open_node *on = kn->attr.open;
			if (on) {
				atomic_inc(&on->event);
				wake_up_interruptible(&on->poll);
			}
		}
		/* File-change events come with the notification core; there is none yet. */
		kernfs_put(kn);
	}
}

static DECLARE_WORK(kernfs_notify_work, kernfs_notify_workfn);

extern "C" void kernfs_notify(struct kernfs_node *kn)
{
	if (WARN_ON(kernfs_type(kn) != KERNFS_FILE))
		return;
	nv::guard<spinlock_t, nv::irqsave> g(&kernfs_notify_lock);
	/* Notifications coalesce until the work runs. */
	if (!kn->attr.notify_next) {
		kernfs_get(kn);
		kn->attr.notify_next = kernfs_notify_list;
		kernfs_notify_list = kn;
		schedule_work(&kernfs_notify_work);
	}
}
EXPORT_SYMBOL_GPL(kernfs_notify);

/* ---- mappings ---- */

static struct kernfs_open_file *kernfs_vma_of(struct vm_area_struct *vma)
{
	return kernfs_of(vma->vm_file);
}

static void kernfs_vma_open(struct vm_area_struct *vma)
{
	struct kernfs_open_file *of = kernfs_vma_of(vma);
	if (!of->vm_ops || !kernfs_get_active(of->kn))
		return;
	if (of->vm_ops->open)
		of->vm_ops->open(vma);
	kernfs_put_active(of->kn);
}

static vm_fault_t kernfs_vma_fault(struct vm_fault *vmf)
{
	struct kernfs_open_file *of = kernfs_vma_of(vmf->vma);
	if (!of->vm_ops || !kernfs_get_active(of->kn))
		return VM_FAULT_SIGBUS;
	vm_fault_t ret = of->vm_ops->fault ? of->vm_ops->fault(vmf) : VM_FAULT_SIGBUS;
	kernfs_put_active(of->kn);
	return ret;
}

static vm_fault_t kernfs_vma_page_mkwrite(struct vm_fault *vmf)
{
	struct file *file = vmf->vma->vm_file;
	struct kernfs_open_file *of = kernfs_of(file);
	if (!of->vm_ops || !kernfs_get_active(of->kn))
		return VM_FAULT_SIGBUS;
	vm_fault_t ret = 0;
	if (of->vm_ops->page_mkwrite)
		ret = of->vm_ops->page_mkwrite(vmf);
	else
		file_update_time(file);
	kernfs_put_active(of->kn);
	return ret;
}

static int kernfs_vma_access(struct vm_area_struct *vma, unsigned long addr, void *buf, int len, int write)
{
	struct kernfs_open_file *of = kernfs_vma_of(vma);
	if (!of->vm_ops || !kernfs_get_active(of->kn))
		return -EINVAL;
	int ret = of->vm_ops->access ? of->vm_ops->access(vma, addr, buf, len, write) : -EINVAL;
	kernfs_put_active(of->kn);
	return ret;
}

static const struct vm_operations_struct kernfs_vm_ops = {
	.open = kernfs_vma_open,
	.fault = kernfs_vma_fault,
	.page_mkwrite = kernfs_vma_page_mkwrite,
	.access = kernfs_vma_access,
};

static int kernfs_fop_mmap(struct file *file, struct vm_area_struct *vma)
{
	struct kernfs_open_file *of = kernfs_of(file);
	/* Tested first: files without mmap never take of->mutex under the mm lock. */
	if (!(of->kn->flags & KERNFS_HAS_MMAP))
		return -ENODEV;

	nv::guard<struct mutex> g(&of->mutex);
	if (!kernfs_get_active(of->kn))
		return -ENODEV;
	auto put = nv::scope_exit([&] { kernfs_put_active(of->kn); });
	int rc = kernfs_ops(of->kn)->mmap(of, vma);
	if (rc)
		return rc;
	/* The owner moved the mapping to another file: nothing to wrap. */
	if (vma->vm_file != file)
		return rc;
	if (of->mmapped && of->vm_ops != vma->vm_ops)
		return -EINVAL;
	/* A close operation could not be wrapped. */
	if (vma->vm_ops && vma->vm_ops->close)
		return -EINVAL;
	of->mmapped = true;
	of->vm_ops = vma->vm_ops;
	vma->vm_ops = &kernfs_vm_ops;
	return 0;
}

/* ---- open and release ---- */

static int kernfs_get_open_node(struct kernfs_node *kn, struct kernfs_open_file *of)
{
	struct kernfs_open_node *on, *new_on = nullptr;
retry:
	mutex_lock(&kernfs_open_file_mutex);
	spin_lock_irq(&kernfs_open_node_lock);
	if (!kn->attr.open && new_on) {
		kn->attr.open = new_on;
		new_on = nullptr;
	}
	on = kn->attr.open;
	if (on) {
		atomic_inc(&on->refcnt);
		list_add_tail(&of->list, &on->files);
	}
	spin_unlock_irq(&kernfs_open_node_lock);
	mutex_unlock(&kernfs_open_file_mutex);

	if (on) {
		kfree(new_on);
		return 0;
	}
	new_on = (struct kernfs_open_node *)kmalloc(sizeof(*new_on), GFP_KERNEL);
	if (!new_on)
		return -ENOMEM;
	atomic_set(&new_on->refcnt, 0);
	atomic_set(&new_on->event, 1);
	init_waitqueue_head(&new_on->poll);
	INIT_LIST_HEAD(&new_on->files);
	goto retry;
}

/* Unlinks of (if any) and frees the open node with its last user. */
static void kernfs_put_open_node(struct kernfs_node *kn, struct kernfs_open_file *of)
{
	struct kernfs_open_node *on = kn->attr.open;
	bool last;
	{
		nv::guard<struct mutex> m(&kernfs_open_file_mutex);
		nv::guard<spinlock_t, nv::irqsave> g(&kernfs_open_node_lock);
		if (of)
			list_del(&of->list);
		last = atomic_dec_and_test(&on->refcnt);
		if (last)
			kn->attr.open = nullptr;
	}
	if (last)
		kfree(on);
}

static int kernfs_fop_open(struct inode *inode, struct file *file)
{
	struct kernfs_node *kn = kernfs_dentry_node(file->f_path.dentry);
	struct kernfs_root *root = kernfs_root(kn);
	if (!kernfs_get_active(kn))
		return -ENODEV;
	auto put_active = nv::scope_exit([&] { kernfs_put_active(kn); });

	const struct kernfs_ops *ops = kernfs_ops(kn);
	bool has_read = ops->seq_show || ops->read || ops->mmap;
	bool has_write = ops->write || ops->mmap;

	/* sysfs checks the mode against what the callbacks can do. */
	if (root->flags & KERNFS_ROOT_EXTRA_OPEN_PERM_CHECK) {
		if ((file->f_mode & FM_WRITE) && (!(inode->i_mode & 0222) || !has_write))
			return -EACCES;
		if ((file->f_mode & FM_READ) && (!(inode->i_mode & 0444) || !has_read))
			return -EACCES;
	}

	struct kernfs_open_file *of = (struct kernfs_open_file *)kzalloc(sizeof(*of), GFP_KERNEL);
	if (!of)
		return -ENOMEM;
	auto free_of = nv::scope_exit([&] {
		kfree(of->prealloc_buf);
		kfree(of);
	});
	mutex_init(&of->mutex);
	of->kn = kn;
	of->file = file;
	of->atomic_write_len = ops->atomic_write_len;

	if (ops->prealloc && ops->seq_show)
		return -EINVAL;
	if (ops->prealloc) {
		int len = of->atomic_write_len ?: PAGE_SIZE;
		of->prealloc_buf = (char *)kmalloc(len + 1, GFP_KERNEL);
		if (!of->prealloc_buf)
			return -ENOMEM;
		mutex_init(&of->prealloc_mutex);
	}

	int error = seq_open(file, ops->seq_show ? &kernfs_seq_ops : nullptr);
	if (error)
		return error;
	auto release_seq = nv::scope_exit([&] { seq_release(inode, file); });
	of->seq_file = (struct seq_file *)file->private_data;
	of->seq_file->private_ = of;
	/* seq_open cleared it; writes may be positioned. */
	if (file->f_mode & FM_WRITE)
		file->f_mode |= FM_PWRITE;

	error = kernfs_get_open_node(kn, of);
	if (error)
		return error;
	if (ops->open) {
		error = ops->open(of);
		if (error) {
			kernfs_put_open_node(kn, of);
			return error;
		}
	}
	release_seq.release();
	free_of.release();
	return 0;
}

/* Runs the owner's release once per open file: at close or at removal. */
static void kernfs_release_file(struct kernfs_node *kn, struct kernfs_open_file *of)
	__requires(kernfs_open_file_mutex)
{
	/* The node may be drained already: the ops are used directly. */
	if (!of->released) {
		kn->attr.ops->release(of);
		of->released = true;
	}
}

static int kernfs_fop_release(struct inode *inode, struct file *filp)
{
	struct kernfs_node *kn = kernfs_dentry_node(filp->f_path.dentry);
	struct kernfs_open_file *of = kernfs_of(filp);
	if (kn->flags & KERNFS_HAS_RELEASE) {
		nv::guard<struct mutex> g(&kernfs_open_file_mutex);
		kernfs_release_file(kn, of);
	}
	kernfs_put_open_node(kn, of);
	seq_release(inode, filp);
	kfree(of->prealloc_buf);
	kfree(of);
	return 0;
}

void kernfs_drain_open_files(struct kernfs_node *kn)
{
	if (!(kn->flags & (KERNFS_HAS_MMAP | KERNFS_HAS_RELEASE)))
		return;
	struct kernfs_open_node *on;
	{
		nv::guard<spinlock_t, nv::irq> g(&kernfs_open_node_lock);
		on = kn->attr.open;
		if (on)
			atomic_inc(&on->refcnt);
	}
	if (!on)
		return;
	{
		nv::guard<struct mutex> g(&kernfs_open_file_mutex);
		struct kernfs_open_file *of;
		list_for_each_entry(of, &on->files, list) {
			struct inode *inode = file_inode(of->file);
			/* Later accesses fault into the wrappers and get SIGBUS. */
			if (kn->flags & KERNFS_HAS_MMAP)
				unmap_mapping_range(inode->i_mapping, 0, 0, 1);
			if (kn->flags & KERNFS_HAS_RELEASE)
				kernfs_release_file(kn, of);
		}
	}
	kernfs_put_open_node(kn, nullptr);
}

const struct file_operations kernfs_file_fops = {
	.llseek = generic_file_llseek,
	.read = kernfs_fop_read,
	.write = kernfs_fop_write,
	.poll = kernfs_fop_poll,
	.mmap = kernfs_fop_mmap,
	.open = kernfs_fop_open,
	.release = kernfs_fop_release,
	.fsync = noop_fsync,
};
