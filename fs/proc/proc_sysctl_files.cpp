// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/sys: the sysctl tree as a directory of proc. Each lookup makes an
 * inode from an entry's registration; reads and writes run the entry's
 * handler with the registration held in use, so unregistration waits for
 * them; polls report changes the handlers announce.
 */
#include <norva/completion.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/namei.h>
#include <norva/poll.h>
#include <norva/proc_fs.h>
#include <norva/rculist.h>
#include <norva/readdir.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/stat.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/time.h>
#include <norva/wait.h>

#include "internal.h"
#include "proc_sysctl.h"

namespace {
extern const struct dentry_operations proc_sys_dentry_operations;
extern const struct file_operations proc_sys_file_operations;
extern const struct inode_operations proc_sys_inode_operations;
extern const struct file_operations proc_sys_dir_file_operations;
extern const struct inode_operations proc_sys_dir_operations;
} /* namespace */

extern "C" void proc_sys_poll_notify(struct ctl_table_poll *poll)
{
	if (!poll)
		return;
	atomic_inc(&poll->event);
	wake_up_interruptible(&poll->wait);
}

static int use_table(struct ctl_table_header *p) __requires(sysctl_lock)
{
	if (unlikely(p->unregistering))
		return 0;
	p->used++;
	return 1;
}

static void unuse_table(struct ctl_table_header *p) __requires(sysctl_lock)
{
	if (!--p->used && unlikely(p->unregistering))
		complete(p->unregistering);
}

static struct ctl_table_header *sysctl_head_grab(struct ctl_table_header *head)
{
	BUG_ON(!head);
	spin_lock(&sysctl_lock);
	if (!use_table(head))
		head = (struct ctl_table_header *)ERR_PTR(-ENOENT);
	spin_unlock(&sysctl_lock);
	return head;
}

static void sysctl_head_finish(struct ctl_table_header *head)
{
	if (!head)
		return;
	spin_lock(&sysctl_lock);
	unuse_table(head);
	spin_unlock(&sysctl_lock);
}

static struct ctl_table_header *grab_header(struct inode *inode)
{
	struct ctl_table_header *head = PROC_I(inode)->sysctl;

	if (!head)
		head = &sysctl_table_root.default_set.dir.header;
	return sysctl_head_grab(head);
}

static struct ctl_table_set *lookup_header_set(struct ctl_table_root *root)
{
	struct ctl_table_set *set = &root->default_set;

	if (root->lookup)
		set = root->lookup(root);
	return set;
}

/* The entry a link stands for in the caller's set, with its header in use. */
static int sysctl_follow_link(struct ctl_table_header **phead, struct ctl_table **pentry)
{
	struct ctl_table_header *head;
	struct ctl_table_root *root;
	struct ctl_table_set *set;
	struct ctl_table *entry;
	struct ctl_dir *dir;
	int ret;

	ret = 0;
	spin_lock(&sysctl_lock);
	root = (struct ctl_table_root *)(*pentry)->data;
	set = lookup_header_set(root);
	dir = xlate_dir(set, (*phead)->parent);
	if (IS_ERR(dir)) {
		ret = PTR_ERR(dir);
	} else {
		const char *procname = (*pentry)->procname;

		head = nullptr;
		entry = find_entry(&head, dir, procname, (int)strlen(procname));
		ret = -ENOENT;
		if (entry && use_table(head)) {
			unuse_table(*phead);
			*phead = head;
			*pentry = entry;
			ret = 0;
		}
	}
	spin_unlock(&sysctl_lock);
	return ret;
}

static int test_perm(int mode, int op)
{
	if (uid_eq(current_euid(), GLOBAL_ROOT_UID))
		mode >>= 6;
	else if (in_egroup_p(GLOBAL_ROOT_GID))
		mode >>= 3;
	if ((op & ~mode & (MASK_READ | MASK_WRITE | MASK_EXEC)) == 0)
		return 0;
	return -EACCES;
}

static int sysctl_perm(struct ctl_table_header *head, struct ctl_table *table, int op)
{
	struct ctl_table_root *root = head->root;
	int mode;

	if (root->permissions)
		mode = root->permissions(head, table);
	else
		mode = table->mode;
	return test_perm(mode, op);
}

static struct inode *proc_sys_make_inode(struct super_block *sb, struct ctl_table_header *head,
					 struct ctl_table *table)
{
	struct ctl_table_root *root = head->root;
	struct inode *inode;
	struct proc_inode *ei;

	inode = new_inode(sb);
	if (!inode)
		return (struct inode *)ERR_PTR(-ENOMEM);
	inode->i_ino = get_next_ino();
	ei = PROC_I(inode);
	spin_lock(&sysctl_lock);
	if (unlikely(head->unregistering)) {
		spin_unlock(&sysctl_lock);
		iput(inode);
		return (struct inode *)ERR_PTR(-ENOENT);
	}
	ei->sysctl = head;
	ei->sysctl_entry = table;
	hlist_add_head_rcu(&ei->sysctl_inodes, &head->inodes);
	head->count++;
	spin_unlock(&sysctl_lock);

	inode->i_mtime = inode->i_atime = inode->i_ctime = current_time(inode);
	inode->i_mode = table->mode;
	if (!S_ISDIR(table->mode)) {
		inode->i_mode |= S_IFREG;
		inode->i_op = &proc_sys_inode_operations;
		inode->i_fop = &proc_sys_file_operations;
	} else {
		inode->i_op = &proc_sys_dir_operations;
		inode->i_fop = &proc_sys_dir_file_operations;
		if (table->child == sysctl_mount_point || head->ctl_table == sysctl_mount_point)
			make_empty_dir_inode(inode);
	}
	if (root->set_ownership) {
		uid_t uid = 0;
		gid_t gid = 0;

		root->set_ownership(head, table, &uid, &gid);
		inode->i_uid = KUIDT_INIT(uid);
		inode->i_gid = KGIDT_INIT(gid);
	} else {
		inode->i_uid = GLOBAL_ROOT_UID;
		inode->i_gid = GLOBAL_ROOT_GID;
	}
	return inode;
}

static void free_head(struct rcu_head *rcu)
{
	kfree(container_of(rcu, struct ctl_table_header, rcu));
}

extern "C" void proc_sys_evict_inode(struct inode *inode, struct ctl_table_header *head)
{
	spin_lock(&sysctl_lock);
	hlist_del_init_rcu(&PROC_I(inode)->sysctl_inodes);
	if (!--head->count)
		call_rcu(&head->rcu, free_head);
	spin_unlock(&sysctl_lock);
}

extern "C" void proc_sys_prune_dcache(struct ctl_table_header *head)
{
	struct hlist_node *node;

	rcu_read_lock();
	while ((node = READ_ONCE(head->inodes.first))) {
		struct proc_inode *ei = hlist_entry(node, struct proc_inode, sysctl_inodes);
		struct inode *inode;

		spin_lock(&sysctl_lock);
		hlist_del_init_rcu(&ei->sysctl_inodes);
		spin_unlock(&sysctl_lock);
		inode = igrab(&ei->vfs_inode);
		if (inode) {
			rcu_read_unlock();
			d_prune_aliases(inode);
			iput(inode);
			rcu_read_lock();
		}
	}
	rcu_read_unlock();
}

static struct dentry *proc_sys_lookup(struct inode *dir, struct dentry *dentry,
				      unsigned int flags)
{
	struct ctl_table_header *head = grab_header(dir);
	struct ctl_table_header *h = nullptr;
	const struct qstr *name = &dentry->d_name;
	struct ctl_table *p;
	struct inode *inode;
	struct dentry *err = (struct dentry *)ERR_PTR(-ENOENT);
	struct ctl_dir *ctl_dir;
	int ret;

	if (IS_ERR(head))
		return (struct dentry *)head;
	ctl_dir = container_of(head, struct ctl_dir, header);
	spin_lock(&sysctl_lock);
	p = find_entry(&h, ctl_dir, (const char *)name->name, (int)name->len);
	if (p && !use_table(h))
		p = nullptr;
	spin_unlock(&sysctl_lock);
	if (!p) {
		h = nullptr;
		goto out;
	}
	if (S_ISLNK(p->mode)) {
		ret = sysctl_follow_link(&h, &p);
		err = (struct dentry *)ERR_PTR(ret);
		if (ret)
			goto out;
	}
	inode = proc_sys_make_inode(dir->i_sb, h, p);
	if (IS_ERR(inode)) {
		err = (struct dentry *)inode;
		goto out;
	}
	d_set_d_op(dentry, &proc_sys_dentry_operations);
	err = d_splice_alias(inode, dentry);
out:
	if (h)
		sysctl_head_finish(h);
	sysctl_head_finish(head);
	return err;
}

static ssize_t proc_sys_call_handler(struct file *filp, void __user *buf, size_t count,
				     loff_t *ppos, int write)
{
	struct inode *inode = file_inode(filp);
	struct ctl_table_header *head = grab_header(inode);
	struct ctl_table *table = PROC_I(inode)->sysctl_entry;
	ssize_t error;
	size_t res;

	if (IS_ERR(head))
		return PTR_ERR(head);
	/* A refusal here (the mode changed since the open) is -EPERM, not -EACCES. */
	error = -EPERM;
	if (sysctl_perm(head, table, write ? MASK_WRITE : MASK_READ))
		goto out;
	error = -EINVAL;
	if (!table->proc_handler)
		goto out;
	res = count;
	error = table->proc_handler(table, write, buf, &res, ppos);
	if (!error)
		error = (ssize_t)res;
out:
	sysctl_head_finish(head);
	return error;
}

static ssize_t proc_sys_read(struct file *filp, char __user *buf, size_t count, loff_t *ppos)
{
	return proc_sys_call_handler(filp, buf, count, ppos, 0);
}

static ssize_t proc_sys_write(struct file *filp, const char __user *buf, size_t count,
			      loff_t *ppos)
{
	return proc_sys_call_handler(filp, (void __user *)buf, count, ppos, 1);
}

static int proc_sys_open(struct inode *inode, struct file *filp)
{
	struct ctl_table_header *head = grab_header(inode);
	struct ctl_table *table = PROC_I(inode)->sysctl_entry;

	if (IS_ERR(head))
		return PTR_ERR(head);
	if (table->poll)
		filp->private_data = (void *)(unsigned long)atomic_read(&table->poll->event);
	sysctl_head_finish(head);
	return 0;
}

static __poll_t proc_sys_poll(struct file *filp, poll_table *wait)
{
	struct inode *inode = file_inode(filp);
	struct ctl_table_header *head = grab_header(inode);
	struct ctl_table *table = PROC_I(inode)->sysctl_entry;
	__poll_t ret = DEFAULT_POLLMASK;
	unsigned long event;

	if (IS_ERR(head))
		return EPOLLERR | EPOLLHUP;
	if (!table->proc_handler || !table->poll)
		goto out;
	event = (unsigned long)filp->private_data;
	poll_wait(filp, &table->poll->wait, wait);
	if (event != (unsigned long)atomic_read(&table->poll->event)) {
		filp->private_data = (void *)(unsigned long)atomic_read(&table->poll->event);
		ret = EPOLLIN | EPOLLRDNORM | EPOLLERR | EPOLLPRI;
	}
out:
	sysctl_head_finish(head);
	return ret;
}

/* Emits one entry, making its dentry and inode when not cached; false when the buffer is full. */
static bool proc_sys_fill_cache(struct file *file, struct dir_context *ctx,
				struct ctl_table_header *head, struct ctl_table *table)
{
	struct dentry *child, *dir = file->f_path.dentry;
	struct inode *inode;
	struct qstr qname;
	unsigned int ino = 0;
	unsigned char type = DT_UNKNOWN;

	qname.name = (const unsigned char *)table->procname;
	qname.len = (unsigned int)strlen(table->procname);
	child = d_hash_and_lookup(dir, &qname);
	if (!child) {
		DECLARE_WAIT_QUEUE_HEAD(wq);

		child = d_alloc_parallel(dir, &qname, &wq);
		if (IS_ERR(child))
			return false;
		if (d_in_lookup(child)) {
			struct dentry *res;

			inode = proc_sys_make_inode(dir->d_sb, head, table);
			if (IS_ERR(inode)) {
				d_lookup_done(child);
				dput(child);
				return false;
			}
			d_set_d_op(child, &proc_sys_dentry_operations);
			res = d_splice_alias(inode, child);
			d_lookup_done(child);
			if (unlikely(res)) {
				if (IS_ERR(res)) {
					dput(child);
					return false;
				}
				dput(child);
				child = res;
			}
		}
	}
	inode = d_inode(child);
	if (inode) {
		ino = (unsigned int)inode->i_ino;
		type = (unsigned char)(inode->i_mode >> 12);
	}
	dput(child);
	return dir_emit(ctx, qname.name ? (const char *)qname.name : "", (int)qname.len, ino, type);
}

static bool proc_sys_link_fill_cache(struct file *file, struct dir_context *ctx,
				     struct ctl_table_header *head, struct ctl_table *table)
{
	bool ret = true;

	head = sysctl_head_grab(head);
	if (IS_ERR(head))
		return false;
	/* A link whose target is not in the caller's set is left out. */
	if (!sysctl_follow_link(&head, &table))
		ret = proc_sys_fill_cache(file, ctx, head, table);
	sysctl_head_finish(head);
	return ret;
}

static int scan(struct ctl_table_header *head, struct ctl_table *table, unsigned long *pos,
		struct file *file, struct dir_context *ctx)
{
	bool res;

	if ((*pos)++ < (unsigned long)ctx->pos)
		return true;
	if (unlikely(S_ISLNK(table->mode)))
		res = proc_sys_link_fill_cache(file, ctx, head, table);
	else
		res = proc_sys_fill_cache(file, ctx, head, table);
	if (res)
		ctx->pos = (loff_t)*pos;
	return res;
}

/* The first entry of dir in name order whose header is live, with it in use. */
static void first_entry(struct ctl_dir *dir, struct ctl_table_header **phead,
			struct ctl_table **pentry, struct rb_node *node)
{
	struct ctl_table_header *head = nullptr;
	struct ctl_table *entry = nullptr;
	struct ctl_node *ctl_node;

	spin_lock(&sysctl_lock);
	for (; node; node = rb_next(node)) {
		ctl_node = rb_entry(node, struct ctl_node, node);
		head = ctl_node->header;
		entry = &head->ctl_table[ctl_node - head->node];
		if (use_table(head))
			break;
	}
	if (!node) {
		head = nullptr;
		entry = nullptr;
	}
	spin_unlock(&sysctl_lock);
	*phead = head;
	*pentry = entry;
}

static void next_entry(struct ctl_table_header **phead, struct ctl_table **pentry)
{
	struct ctl_table_header *head = *phead;
	struct ctl_table *entry = *pentry;
	struct rb_node *next = rb_next(&head->node[entry - head->ctl_table].node);

	sysctl_head_finish(head);
	first_entry(nullptr, phead, pentry, next);
}

static int proc_sys_readdir(struct file *file, struct dir_context *ctx)
{
	struct ctl_table_header *head = grab_header(file_inode(file));
	struct ctl_table_header *h = nullptr;
	struct ctl_table *entry;
	struct ctl_dir *ctl_dir;
	unsigned long pos;

	if (IS_ERR(head))
		return PTR_ERR(head);
	ctl_dir = container_of(head, struct ctl_dir, header);
	if (!dir_emit_dots(file, ctx))
		goto out;
	pos = 2;
	spin_lock(&sysctl_lock);
	{
		struct rb_node *first = rb_first(&ctl_dir->root);

		spin_unlock(&sysctl_lock);
		first_entry(ctl_dir, &h, &entry, first);
	}
	for (; h; next_entry(&h, &entry)) {
		if (!scan(h, entry, &pos, file, ctx)) {
			sysctl_head_finish(h);
			break;
		}
	}
out:
	sysctl_head_finish(head);
	return 0;
}

static int proc_sys_permission(struct inode *inode, int mask)
{
	struct ctl_table_header *head;
	struct ctl_table *table;
	int error;

	/* Files of /proc/sys are never executable. */
	if ((mask & MASK_EXEC) && S_ISREG(inode->i_mode))
		return -EACCES;
	head = grab_header(inode);
	if (IS_ERR(head))
		return PTR_ERR(head);
	table = PROC_I(inode)->sysctl_entry;
	if (!table)
		error = mask & MASK_WRITE ? -EACCES : 0;
	else
		error = sysctl_perm(head, table, mask & ~MASK_NOT_BLOCK);
	sysctl_head_finish(head);
	return error;
}

static int proc_sys_setattr(struct dentry *dentry, struct iattr *attr)
{
	struct inode *inode = d_inode(dentry);
	int error;

	if (attr->ia_valid & (IAV_MODE | IAV_UID | IAV_GID))
		return -EPERM;
	error = setattr_prepare(dentry, attr);
	if (error)
		return error;
	setattr_copy(inode, attr);
	mark_inode_dirty(inode);
	return 0;
}

static int proc_sys_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
			    unsigned int query_flags)
{
	struct inode *inode = d_inode(path->dentry);
	struct ctl_table_header *head = grab_header(inode);
	struct ctl_table *table = PROC_I(inode)->sysctl_entry;

	if (IS_ERR(head))
		return PTR_ERR(head);
	generic_fillattr(inode, stat);
	if (table)
		stat->mode = (stat->mode & S_IFMT) | table->mode;
	sysctl_head_finish(head);
	return 0;
}

namespace {
const struct file_operations proc_sys_file_operations = {
	.llseek = default_llseek,
	.read = proc_sys_read,
	.write = proc_sys_write,
	.poll = proc_sys_poll,
	.open = proc_sys_open,
};
} /* namespace */

namespace {
const struct file_operations proc_sys_dir_file_operations = {
	.llseek = generic_file_llseek,
	.read = generic_read_dir,
	.iterate_shared = proc_sys_readdir,
};
} /* namespace */

namespace {
const struct inode_operations proc_sys_inode_operations = {
	.permission = proc_sys_permission,
	.setattr = proc_sys_setattr,
	.getattr = proc_sys_getattr,
};
} /* namespace */

namespace {
const struct inode_operations proc_sys_dir_operations = {
	.lookup = proc_sys_lookup,
	.permission = proc_sys_permission,
	.setattr = proc_sys_setattr,
	.getattr = proc_sys_getattr,
};
} /* namespace */

static int proc_sys_revalidate(struct dentry *dentry, unsigned int flags)
{
	if (flags & LK_RCU)
		return -ECHILD;
	return !PROC_I(d_inode(dentry))->sysctl->unregistering;
}

static int proc_sys_delete(const struct dentry *dentry)
{
	return !!PROC_I(d_inode(dentry))->sysctl->unregistering;
}

static int sysctl_is_seen(struct ctl_table_header *p)
{
	struct ctl_table_set *set = p->set;
	int res;

	spin_lock(&sysctl_lock);
	if (p->unregistering)
		res = 0;
	else if (!set->is_seen)
		res = 1;
	else
		res = set->is_seen(set);
	spin_unlock(&sysctl_lock);
	return res;
}

static int proc_sys_compare(const struct dentry *dentry, unsigned int len, const char *str,
			    const struct qstr *name)
{
	struct ctl_table_header *head;
	struct inode *inode;

	inode = READ_ONCE(dentry->d_inode);
	if (!inode)
		return 1;
	if (name->len != len)
		return 1;
	if (memcmp(name->name, str, len))
		return 1;
	head = READ_ONCE(PROC_I(inode)->sysctl);
	return !head || !sysctl_is_seen(head);
}

namespace {
const struct dentry_operations proc_sys_dentry_operations = {
	.d_revalidate = proc_sys_revalidate,
	.d_compare = proc_sys_compare,
	.d_delete = proc_sys_delete,
};
} /* namespace */

extern "C" int __init proc_sys_init(void)
{
	struct proc_dir_entry *proc_sys_root;

	proc_sys_root = proc_mkdir("sys", nullptr);
	if (!proc_sys_root)
		return -ENOMEM;
	proc_sys_root->proc_iops = &proc_sys_dir_operations;
	proc_sys_root->proc_fops = &proc_sys_dir_file_operations;
	proc_sys_root->nlink = 0;
	return sysctl_init();
}
