// SPDX-License-Identifier: GPL-2.0
/*
 * Proc inodes and the guarded calls into registered files: every call
 * enters the entry first, so that removal can wait for the calls in
 * progress and then run the release step of each file still open.
 */
#include <norva/completion.h>
#include <norva/delayed_call.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/mm_types.h>
#include <norva/pagemap.h>
#include <norva/poll.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/time.h>

#include "internal.h"
#include "proc_sysctl.h"

/* Added to in_use by removal: no caller may enter afterwards. */
#define PDE_REMOVAL_BIAS (-2147483647 - 1)

static struct kmem_cache *proc_inode_cachep;
static struct kmem_cache *pde_opener_cache;

static struct inode *proc_alloc_inode(struct super_block *sb)
{
	struct proc_inode *ei = (struct proc_inode *)kmem_cache_alloc(proc_inode_cachep, GFP_KERNEL);

	if (!ei)
		return nullptr;
	ei->pid = nullptr;
	ei->fd = 0;
	ei->op.proc_get_link = nullptr;
	ei->pde = nullptr;
	ei->sysctl = nullptr;
	ei->sysctl_entry = nullptr;
	ei->ns_ops = nullptr;
	return &ei->vfs_inode;
}

static void proc_i_callback(struct rcu_head *head)
{
	struct inode *inode = container_of(head, struct inode, i_rcu);

	kmem_cache_free(proc_inode_cachep, PROC_I(inode));
}

static void proc_destroy_inode(struct inode *inode)
{
	call_rcu(&inode->i_rcu, proc_i_callback);
}

static void proc_evict_inode(struct inode *inode)
{
	struct proc_inode *ei = PROC_I(inode);

	truncate_inode_pages_final(&inode->i_data);
	clear_inode(inode);
	put_pid(ei->pid);
	ei->pid = nullptr;
	if (ei->pde) {
		pde_put(ei->pde);
		ei->pde = nullptr;
	}
	if (ei->sysctl) {
		proc_sys_evict_inode(inode, ei->sysctl);
		ei->sysctl = nullptr;
	}
	ei->sysctl_entry = nullptr;
}

static void init_once(void *foo)
{
	struct proc_inode *ei = (struct proc_inode *)foo;

	inode_init_once(&ei->vfs_inode);
}

extern "C" {

void proc_init_kmemcache(void)
{
	proc_inode_cachep = kmem_cache_create("proc_inode_cache", sizeof(struct proc_inode), 0,
					      SLAB_RECLAIM_ACCOUNT | SLAB_MEM_SPREAD | SLAB_ACCOUNT |
						      SLAB_PANIC,
					      init_once);
	pde_opener_cache = kmem_cache_create("pde_opener", sizeof(struct pde_opener), 0,
					     SLAB_ACCOUNT | SLAB_PANIC, nullptr);
	proc_init_entry_cache();
}

void unuse_pde(struct proc_dir_entry *pde)
{
	if (atomic_dec_return(&pde->in_use) == PDE_REMOVAL_BIAS)
		complete(pde->pde_unload_completion);
}

} /* extern "C" */

/* Entered with pde_unload_lock held; returns with it released. */
static void close_pdeo(struct proc_dir_entry *pde, struct pde_opener *pdeo)
	__releases(pde->pde_unload_lock)
{
	if (pdeo->closing) {
		/* Somebody else is running the release step: wait for it. */
		DECLARE_COMPLETION(c);

		pdeo->c = &c;
		spin_unlock(&pde->pde_unload_lock);
		wait_for_completion(&c);
	} else {
		struct file *file;
		struct completion *c;

		pdeo->closing = true;
		spin_unlock(&pde->pde_unload_lock);
		file = pdeo->file;
		pde->proc_fops->release(file_inode(file), file);
		spin_lock(&pde->pde_unload_lock);
		list_del(&pdeo->lh);
		c = pdeo->c;
		spin_unlock(&pde->pde_unload_lock);
		if (unlikely(c))
			complete(c);
		kmem_cache_free(pde_opener_cache, pdeo);
	}
}

extern "C" void proc_entry_rundown(struct proc_dir_entry *de)
{
	DECLARE_COMPLETION(c);

	de->pde_unload_completion = &c;
	if (atomic_add_return(PDE_REMOVAL_BIAS, &de->in_use) != PDE_REMOVAL_BIAS)
		wait_for_completion(&c);

	/* No opener can be added now; close the files still open. */
	spin_lock(&de->pde_unload_lock);
	while (!list_empty(&de->pde_openers)) {
		struct pde_opener *p = list_first_entry(&de->pde_openers, struct pde_opener, lh);

		close_pdeo(de, p);
		spin_lock(&de->pde_unload_lock);
	}
	spin_unlock(&de->pde_unload_lock);
}

static loff_t proc_reg_llseek(struct file *file, loff_t offset, int whence)
{
	struct proc_dir_entry *pde = PDE(file_inode(file));
	loff_t rv = -EINVAL;

	if (use_pde(pde)) {
		loff_t (*llseek)(struct file *, loff_t, int) = pde->proc_fops->llseek;

		if (!llseek)
			llseek = default_llseek;
		rv = llseek(file, offset, whence);
		unuse_pde(pde);
	}
	return rv;
}

static ssize_t proc_reg_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct proc_dir_entry *pde = PDE(file_inode(file));
	ssize_t rv = -EIO;

	if (use_pde(pde)) {
		if (pde->proc_fops->read)
			rv = pde->proc_fops->read(file, buf, count, ppos);
		unuse_pde(pde);
	}
	return rv;
}

static ssize_t proc_reg_write(struct file *file, const char __user *buf, size_t count,
			      loff_t *ppos)
{
	struct proc_dir_entry *pde = PDE(file_inode(file));
	ssize_t rv = -EIO;

	if (use_pde(pde)) {
		if (pde->proc_fops->write)
			rv = pde->proc_fops->write(file, buf, count, ppos);
		unuse_pde(pde);
	}
	return rv;
}

static __poll_t proc_reg_poll(struct file *file, struct poll_table_struct *pts)
{
	struct proc_dir_entry *pde = PDE(file_inode(file));
	__poll_t rv = EPOLLIN | EPOLLOUT | EPOLLRDNORM | EPOLLWRNORM;

	if (use_pde(pde)) {
		if (pde->proc_fops->poll)
			rv = pde->proc_fops->poll(file, pts);
		unuse_pde(pde);
	}
	return rv;
}

static long proc_reg_unlocked_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct proc_dir_entry *pde = PDE(file_inode(file));
	long rv = -ENOTTY;

	if (use_pde(pde)) {
		if (pde->proc_fops->unlocked_ioctl)
			rv = pde->proc_fops->unlocked_ioctl(file, cmd, arg);
		unuse_pde(pde);
	}
	return rv;
}

static int proc_reg_mmap(struct file *file, struct vm_area_struct *vma)
{
	struct proc_dir_entry *pde = PDE(file_inode(file));
	int rv = -EIO;

	if (use_pde(pde)) {
		if (pde->proc_fops->mmap)
			rv = pde->proc_fops->mmap(file, vma);
		unuse_pde(pde);
	}
	return rv;
}

static unsigned long proc_reg_get_unmapped_area(struct file *file, unsigned long orig_addr,
						unsigned long len, unsigned long pgoff,
						unsigned long flags)
{
	struct proc_dir_entry *pde = PDE(file_inode(file));
	unsigned long rv = (unsigned long)-EIO;

	if (use_pde(pde)) {
		if (pde->proc_fops->get_unmapped_area)
			rv = pde->proc_fops->get_unmapped_area(file, orig_addr, len, pgoff, flags);
		else if (current->mm && current->mm->get_unmapped_area)
			rv = current->mm->get_unmapped_area(file, orig_addr, len, pgoff, flags);
		else
			rv = orig_addr;
		unuse_pde(pde);
	}
	return rv;
}

static int proc_reg_open(struct inode *inode, struct file *file)
{
	struct proc_dir_entry *pde = PDE(inode);
	int rc = 0;
	int (*open)(struct inode *, struct file *);
	int (*release)(struct inode *, struct file *);
	struct pde_opener *pdeo = nullptr;

	if (!use_pde(pde))
		return -ENOENT;

	/* With a release step, remember the file so that removal can close it. */
	release = pde->proc_fops->release;
	if (release) {
		pdeo = (struct pde_opener *)kmem_cache_alloc(pde_opener_cache, GFP_KERNEL);
		if (!pdeo) {
			rc = -ENOMEM;
			goto out_unuse;
		}
	}

	open = pde->proc_fops->open;
	if (open)
		rc = open(inode, file);

	if (pdeo) {
		if (rc == 0) {
			pdeo->file = file;
			pdeo->closing = false;
			pdeo->c = nullptr;
			nv::guard<spinlock_t> g(&pde->pde_unload_lock);
			list_add(&pdeo->lh, &pde->pde_openers);
		} else {
			kmem_cache_free(pde_opener_cache, pdeo);
		}
	}
out_unuse:
	unuse_pde(pde);
	return rc;
}

static int proc_reg_release(struct inode *inode, struct file *file)
{
	struct proc_dir_entry *pde = PDE(inode);
	struct pde_opener *pdeo;

	spin_lock(&pde->pde_unload_lock);
	list_for_each_entry(pdeo, &pde->pde_openers, lh) {
		if (pdeo->file == file) {
			close_pdeo(pde, pdeo);
			return 0;
		}
	}
	spin_unlock(&pde->pde_unload_lock);
	return 0;
}

static const struct file_operations proc_reg_file_ops = {
	.llseek = proc_reg_llseek,
	.read = proc_reg_read,
	.write = proc_reg_write,
	.poll = proc_reg_poll,
	.unlocked_ioctl = proc_reg_unlocked_ioctl,
	.mmap = proc_reg_mmap,
	.open = proc_reg_open,
	.release = proc_reg_release,
	.get_unmapped_area = proc_reg_get_unmapped_area,
};

static void proc_put_link(void *p)
{
	unuse_pde((struct proc_dir_entry *)p);
}

static const char *proc_get_link(struct dentry *dentry, struct inode *inode,
				 struct delayed_call *done)
{
	struct proc_dir_entry *pde = PDE(inode);

	if (!use_pde(pde))
		return (const char *)ERR_PTR(-EINVAL);
	set_delayed_call(done, proc_put_link, pde);
	return (const char *)pde->data;
}

const struct inode_operations proc_link_inode_operations = {
	.get_link = proc_get_link,
};

extern "C" struct inode *proc_get_inode(struct super_block *sb, struct proc_dir_entry *de)
{
	struct inode *inode = new_inode(sb);

	if (!inode) {
		pde_put(de);
		return nullptr;
	}
	inode->i_ino = de->low_ino;
	inode->i_mtime = inode->i_atime = inode->i_ctime = current_time(inode);
	PROC_I(inode)->pde = de;

	if (is_empty_pde(de)) {
		make_empty_dir_inode(inode);
		return inode;
	}
	if (de->mode) {
		inode->i_mode = de->mode;
		inode->i_uid = de->uid;
		inode->i_gid = de->gid;
	}
	if (de->size)
		inode->i_size = de->size;
	if (de->nlink)
		set_nlink(inode, de->nlink);
	WARN_ON(!de->proc_iops);
	inode->i_op = de->proc_iops;
	if (de->proc_fops) {
		if (S_ISREG(inode->i_mode))
			inode->i_fop = &proc_reg_file_ops;
		else
			inode->i_fop = de->proc_fops;
	}
	return inode;
}

const struct super_operations proc_sops = {
	.alloc_inode = proc_alloc_inode,
	.destroy_inode = proc_destroy_inode,
	.drop_inode = generic_delete_inode,
	.evict_inode = proc_evict_inode,
	.statfs = simple_statfs,
	.remount_fs = proc_remount,
	.show_options = proc_show_options,
};
